# The npm package and the page in RELEASE_DIR as users get them: the tarball
# installed offline into an empty folder, the zip unpacked, and the package's
# tests run against those (the named cases, streams and refusals, the
# differential run against the native library, the tarball imported from
# Node, Chromium and Firefox, and the page in Chromium). The wasm build
# supplies only what no user gets: the module without SIMD, the native
# library's outputs and the tests' tools.
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR}/user ${WORK_DIR}/web)
file(GLOB tarball ${RELEASE_DIR}/veltrane-*.tgz)
file(GLOB page_zip ${RELEASE_DIR}/veltrane-*-web.zip)

file(WRITE ${WORK_DIR}/user/package.json "{\"name\": \"user\", \"private\": true, \"type\": \"module\"}\n")
execute_process(COMMAND ${NPM} install --offline --ignore-scripts --no-audit --no-fund
                        --cache ${WORK_DIR}/npm-cache ${tarball}
  WORKING_DIRECTORY ${WORK_DIR}/user OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND ${CMAKE_COMMAND} -E tar xf ${page_zip} WORKING_DIRECTORY ${WORK_DIR}/web
  COMMAND_ERROR_IS_FATAL ANY)
file(GLOB page_dir ${WORK_DIR}/web/veltrane-*-web)

set(installed ${WORK_DIR}/user/node_modules/veltrane)
set(build ${SOURCE_DIR}/build/wasm)
set(tests ${SOURCE_DIR}/js/test)
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env
    VELTRANE_BUILD=${WORK_DIR}
    VELTRANE_PACKAGE=${tarball}
    VELTRANE_PACKAGE_DIR=${installed}
    VELTRANE_SIMD_MODULE=${installed}/veltrane.wasm
    VELTRANE_PORTABLE_MODULE=${build}/src/wasm/veltrane-portable.wasm
    VELTRANE_CASES=${SOURCE_DIR}/tests/cases.txt
    VELTRANE_NATIVE=${build}/native/native_outputs
    VELTRANE_TOOLS=${build}/test-tools/node_modules
    VELTRANE_WEB=${page_dir}
    ${NODE} --test --test-reporter=dot
      ${tests}/module.test.js ${tests}/differential.test.js ${tests}/package.test.js ${tests}/page.test.js
  WORKING_DIRECTORY ${WORK_DIR} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the npm package's tests failed against the released tarball and page")
endif()
