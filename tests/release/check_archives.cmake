# Unpacks the archives and checks them as a user would: SHA256SUMS beside
# the archives and inside the Windows zip hold, each archive holds exactly
# the expected files, and what it ships is what was built.
file(REMOVE_RECURSE ${WORK_DIR})
set(failures "")

# Checks every line of a SHA256SUMS file against the files in its directory.
function(verify_checksums sums_file)
  get_filename_component(dir ${sums_file} DIRECTORY)
  file(STRINGS ${sums_file} lines)
  if(NOT lines)
    set(failures "${failures}\n  ${sums_file} is empty" PARENT_SCOPE)
  endif()
  foreach(line IN LISTS lines)
    if(NOT line MATCHES "^([0-9a-f]+)  (.+)$")
      set(failures "${failures}\n  ${sums_file}: bad line '${line}'" PARENT_SCOPE)
      continue()
    endif()
    set(expected ${CMAKE_MATCH_1})
    set(name ${CMAKE_MATCH_2})
    file(SHA256 ${dir}/${name} actual)
    if(NOT actual STREQUAL expected)
      set(failures "${failures}\n  ${sums_file}: ${name} does not match" PARENT_SCOPE)
    endif()
  endforeach()
endfunction()

# Unpacks `archive` into `dir` and compares the list of what it holds.
function(unpack archive dir)
  file(MAKE_DIRECTORY ${dir})
  execute_process(COMMAND ${CMAKE_COMMAND} -E tar xf ${archive} WORKING_DIRECTORY ${dir}
    COMMAND_ERROR_IS_FATAL ANY)
  file(GLOB_RECURSE found LIST_DIRECTORIES false RELATIVE ${dir} ${dir}/*)
  list(SORT found)
  set(expected ${ARGN})
  list(SORT expected)
  if(NOT found STREQUAL expected)
    set(failures "${failures}\n  ${archive} holds ${found}\n    expected ${expected}" PARENT_SCOPE)
  endif()
endfunction()

function(expect_same_file shipped original)
  file(SHA256 ${shipped} a)
  file(SHA256 ${original} b)
  if(NOT a STREQUAL b)
    set(failures "${failures}\n  ${shipped} is not ${original}" PARENT_SCOPE)
  endif()
endfunction()

verify_checksums(${RELEASE_DIR}/SHA256SUMS)
file(GLOB zip ${RELEASE_DIR}/veltrane-*-windows.zip)
file(GLOB tarball ${RELEASE_DIR}/veltrane-*-linux-x86_64.tar.gz)

set(bindings pascal/VeltraneLib.pas pascal/Example.dpr dotnet/Veltrane.cs dotnet/Example.cs)
list(TRANSFORM bindings PREPEND bindings/ OUTPUT_VARIABLE zip_bindings)
list(TRANSFORM bindings PREPEND share/veltrane/bindings/ OUTPUT_VARIABLE tarball_bindings)
unpack(${zip} ${WORK_DIR}/windows
  x86/Veltrane.dll x64/Veltrane.dll include/veltrane.h README.md LICENSE
  HOW-A-HOST-CALLS-IT.txt SHA256SUMS ${zip_bindings})
verify_checksums(${WORK_DIR}/windows/SHA256SUMS)
expect_same_file(${WORK_DIR}/windows/x86/Veltrane.dll ${SOURCE_DIR}/build/win32/bin/Veltrane.dll)
expect_same_file(${WORK_DIR}/windows/x64/Veltrane.dll ${SOURCE_DIR}/build/win64/bin/Veltrane.dll)
expect_same_file(${WORK_DIR}/windows/include/veltrane.h ${SOURCE_DIR}/build/linux/include/veltrane.h)
foreach(file IN LISTS bindings)
  expect_same_file(${WORK_DIR}/windows/bindings/${file} ${SOURCE_DIR}/bindings/${file})
endforeach()

file(STRINGS ${SOURCE_DIR}/build/linux/CMakeCache.txt version REGEX "^CMAKE_PROJECT_VERSION:")
string(REGEX REPLACE ".*=" "" version "${version}")
string(REGEX MATCH "^[0-9]+" major "${version}")
unpack(${tarball} ${WORK_DIR}/linux
  bin/veltrane include/veltrane.h
  lib/libveltrane.a lib/libveltrane.so lib/libveltrane.so.${major} lib/libveltrane.so.${version}
  lib/cmake/Veltrane/VeltraneConfig.cmake lib/cmake/Veltrane/VeltraneConfigVersion.cmake
  lib/cmake/Veltrane/VeltraneTargets.cmake lib/cmake/Veltrane/VeltraneTargets-release.cmake
  lib/pkgconfig/veltrane.pc share/doc/Veltrane/LICENSE share/doc/Veltrane/README.md
  share/man/man1/veltrane.1 ${tarball_bindings})
if(NOT IS_SYMLINK ${WORK_DIR}/linux/lib/libveltrane.so.${major})
  string(APPEND failures "\n  lib/libveltrane.so.${major} is not a link")
endif()
if(NOT zip MATCHES "-${version}-" OR NOT tarball MATCHES "-${version}-")
  string(APPEND failures "\n  archive names do not carry the version ${version}")
endif()

# The npm package, as npm packs it, and the page with the same module.
unpack(${RELEASE_DIR}/veltrane-${version}.tgz ${WORK_DIR}/npm
  package/package.json package/index.js package/index.d.ts package/LICENSE package/veltrane.wasm)
expect_same_file(${WORK_DIR}/npm/package/veltrane.wasm ${SOURCE_DIR}/build/wasm/src/wasm/veltrane.wasm)
file(READ ${WORK_DIR}/npm/package/package.json package_json)
string(JSON package_version GET "${package_json}" version)
if(NOT package_version STREQUAL version)
  string(APPEND failures "\n  the npm package's version is ${package_version}, not ${version}")
endif()
set(page veltrane-${version}-web)
unpack(${RELEASE_DIR}/${page}.zip ${WORK_DIR}/web
  ${page}/index.html ${page}/app.js ${page}/csv.js ${page}/worker.js ${page}/style.css
  ${page}/eu-stock-markets.csv ${page}/veltrane/index.js ${page}/veltrane/veltrane.wasm ${page}/LICENSE)
expect_same_file(${WORK_DIR}/web/${page}/veltrane/veltrane.wasm ${WORK_DIR}/npm/package/veltrane.wasm)
expect_same_file(${WORK_DIR}/web/${page}/veltrane/index.js ${WORK_DIR}/npm/package/index.js)

# Nothing shipped tells where it was built.
get_filename_component(source_dir ${SOURCE_DIR} REALPATH)
file(GLOB_RECURSE shipped ${WORK_DIR}/*)
foreach(file IN LISTS shipped)
  file(STRINGS ${file} mentions REGEX "${source_dir}")
  if(mentions)
    string(APPEND failures "\n  ${file} names the build's directory ${source_dir}")
  endif()
endforeach()

if(failures)
  message(FATAL_ERROR "release archives:${failures}")
endif()
