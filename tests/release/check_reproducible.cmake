# Copies the checkout elsewhere, builds the Linux and wasm presets there,
# packs the release from those builds (with the DLLs already built, which
# binary.reproducible checks the same way) and compares: the same commit
# gives the same bytes, wherever it is checked out.
file(REMOVE_RECURSE ${WORK_DIR})
file(COPY ${SOURCE_DIR}/ DESTINATION ${WORK_DIR}/checkout
  REGEX "^${SOURCE_DIR}/(build|\\.git)$" EXCLUDE)
foreach(preset linux wasm)
  execute_process(COMMAND ${CMAKE_COMMAND} --preset ${preset} -DVELTRANE_BUILD_TESTS=OFF
    WORKING_DIRECTORY ${WORK_DIR}/checkout OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  execute_process(COMMAND ${CMAKE_COMMAND} --build --preset ${preset}
    WORKING_DIRECTORY ${WORK_DIR}/checkout OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
endforeach()
foreach(windows win32 win64)
  file(CREATE_LINK ${SOURCE_DIR}/build/${windows} ${WORK_DIR}/checkout/build/${windows} SYMBOLIC)
endforeach()
execute_process(COMMAND ${WORK_DIR}/checkout/scripts/package-release ${WORK_DIR}/release
  OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)

file(READ ${RELEASE_DIR}/SHA256SUMS expected)
file(READ ${WORK_DIR}/release/SHA256SUMS actual)
if(NOT actual STREQUAL expected)
  message(FATAL_ERROR "built in another checkout, the release differs:\n${expected}\n${actual}")
endif()
