# Builds the DLL again from the same sources in another directory and
# compares it with the one under test byte for byte: nothing of the time or
# the place of a build may end up in the file.
file(REMOVE_RECURSE ${WORK_DIR})
execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${WORK_DIR}/elsewhere
  -G ${GENERATOR} -DCMAKE_MAKE_PROGRAM=${MAKE_PROGRAM} -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN}
  -DCMAKE_BUILD_TYPE=${BUILD_TYPE} -DVELTRANE_BUILD_TESTS=OFF -DVELTRANE_BUILD_TOOLS=OFF
  OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND ${CMAKE_COMMAND} --build ${WORK_DIR}/elsewhere --target veltrane
  OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)

get_filename_component(name ${LIBRARY} NAME)
file(SHA256 ${LIBRARY} expected)
file(SHA256 ${WORK_DIR}/elsewhere/bin/${name} actual)
if(NOT actual STREQUAL expected)
  message(FATAL_ERROR "a second build of ${name} differs:\n  ${expected}\n  ${actual}")
endif()
message(STATUS "${name}: ${actual}")
