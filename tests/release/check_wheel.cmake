# Checks the Python wheel in RELEASE_DIR as a user gets it: its name and
# contents (its library the very bytes of the tarball's), then installed
# with pip into a fresh virtual environment (with the system's site
# packages, for Debian's NumPy, pandas and Dask) and the
# module's tests run from outside the checkout, with neither PYTHONPATH nor
# VELTRANE_LIBRARY, against the library inside the package.
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR}/unpacked)
set(failures "")

file(STRINGS ${SOURCE_DIR}/build/linux/CMakeCache.txt version REGEX "^CMAKE_PROJECT_VERSION:")
string(REGEX REPLACE ".*=" "" version "${version}")
file(GLOB wheel ${RELEASE_DIR}/veltrane-*.whl)
get_filename_component(wheel_name "${wheel}" NAME)
# Tagged for this platform: the package holds a compiled library.
if(NOT wheel_name MATCHES "^veltrane-${version}-py3-none-linux_x86_64\\.whl$")
  message(FATAL_ERROR "wheel '${wheel_name}' in ${RELEASE_DIR}: expected "
                      "veltrane-${version}-py3-none-linux_x86_64.whl")
endif()

execute_process(COMMAND ${CMAKE_COMMAND} -E tar xf ${wheel} WORKING_DIRECTORY ${WORK_DIR}/unpacked
  COMMAND_ERROR_IS_FATAL ANY)
file(GLOB_RECURSE found LIST_DIRECTORIES false RELATIVE ${WORK_DIR}/unpacked ${WORK_DIR}/unpacked/*)
list(SORT found)
set(info veltrane-${version}.dist-info)
set(expected veltrane/__init__.py veltrane/_pandas.py veltrane/_version.py veltrane/dask.py
  veltrane/libveltrane.so.1 ${info}/METADATA ${info}/RECORD ${info}/WHEEL ${info}/top_level.txt)
list(SORT expected)
if(NOT found STREQUAL expected)
  string(APPEND failures "\n  the wheel holds ${found}\n    expected ${expected}")
endif()
# The wheel's library is the tarball's, built from build/linux, on which
# the tests ran: both are the linux preset's build, stripped.
file(GLOB tarball ${RELEASE_DIR}/veltrane-*-linux-x86_64.tar.gz)
file(MAKE_DIRECTORY ${WORK_DIR}/tarball)
execute_process(COMMAND ${CMAKE_COMMAND} -E tar xf ${tarball} lib/libveltrane.so.${version}
  WORKING_DIRECTORY ${WORK_DIR}/tarball COMMAND_ERROR_IS_FATAL ANY)
file(SHA256 ${WORK_DIR}/tarball/lib/libveltrane.so.${version} tested)
file(SHA256 ${WORK_DIR}/unpacked/veltrane/libveltrane.so.1 shipped)
if(NOT shipped STREQUAL tested)
  string(APPEND failures "\n  its libveltrane.so.1 is not the tarball's lib/libveltrane.so.${version}")
endif()
get_filename_component(source_dir ${SOURCE_DIR} REALPATH)
foreach(file IN LISTS found)
  file(STRINGS ${WORK_DIR}/unpacked/${file} mentions REGEX "${source_dir}")
  if(mentions)
    string(APPEND failures "\n  ${file} names the build's directory ${source_dir}")
  endif()
endforeach()

set(venv ${WORK_DIR}/venv)
execute_process(COMMAND ${PYTHON} -m venv --system-site-packages ${venv} COMMAND_ERROR_IS_FATAL ANY)
# --no-index: everything else it needs is installed already, and nothing is fetched.
execute_process(COMMAND ${venv}/bin/python -m pip install --quiet --no-index ${wheel}
  COMMAND_ERROR_IS_FATAL ANY)

# As a user runs it: from elsewhere, nothing pointing into the checkout.
set(user_environment ${CMAKE_COMMAND} -E env --unset=PYTHONPATH --unset=VELTRANE_LIBRARY
  PYTHONDONTWRITEBYTECODE=1)
execute_process(
  COMMAND ${user_environment} ${venv}/bin/python -c
    "import veltrane; print(veltrane.__file__); print(veltrane.library().path); print(veltrane.__version__); print(veltrane.CHECKOUT)"
  WORKING_DIRECTORY ${WORK_DIR} OUTPUT_VARIABLE installed OUTPUT_STRIP_TRAILING_WHITESPACE
  COMMAND_ERROR_IS_FATAL ANY)
string(REPLACE "\n" ";" installed "${installed}")
list(GET installed 0 module)
list(GET installed 1 library)
list(GET installed 2 installed_version)
list(GET installed 3 checkout)
get_filename_component(package_dir ${module} DIRECTORY)
if(NOT module MATCHES "^${venv}/" OR NOT library STREQUAL "${package_dir}/libveltrane.so.1")
  string(APPEND failures "\n  the module ${module} uses ${library}, not the copy inside the "
                         "package installed in ${venv}")
endif()
if(NOT installed_version STREQUAL version)
  string(APPEND failures "\n  veltrane.__version__ is ${installed_version}, not ${version}")
endif()
# An installed package never looks for the library in a checkout's build/.
if(NOT checkout STREQUAL "None")
  string(APPEND failures "\n  the installed module takes ${checkout} for its checkout")
endif()
if(failures)
  message(FATAL_ERROR "Python wheel:${failures}")
endif()

# The installed module's examples and the module's tests, which run
# examples/python from a directory of their own against the installed package.
execute_process(
  COMMAND ${user_environment} ${venv}/bin/python -m pytest -q -p no:cacheprovider
          --doctest-modules ${package_dir} ${SOURCE_DIR}/python/tests
  WORKING_DIRECTORY ${WORK_DIR} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the module's tests failed against the installed wheel")
endif()
