# Packs the release again from the same build trees: the same bytes.
file(REMOVE_RECURSE ${WORK_DIR})
execute_process(COMMAND ${SOURCE_DIR}/scripts/package-release ${WORK_DIR}
  OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
file(READ ${RELEASE_DIR}/SHA256SUMS expected)
file(READ ${WORK_DIR}/SHA256SUMS actual)
if(NOT actual STREQUAL expected)
  message(FATAL_ERROR "a second packing differs:\n${expected}\n${actual}")
endif()
