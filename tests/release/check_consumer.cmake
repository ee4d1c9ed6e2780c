# Unpacks the Linux tarball under a scratch prefix and builds and runs the
# package consumer against it.
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR}/prefix)
execute_process(COMMAND ${CMAKE_COMMAND} -E tar xf ${TARBALL} WORKING_DIRECTORY ${WORK_DIR}/prefix
  COMMAND_ERROR_IS_FATAL ANY)
set(PREFIX ${WORK_DIR}/prefix)
set(WORK_DIR ${WORK_DIR}/package)
include(${CMAKE_CURRENT_LIST_DIR}/../check_package.cmake)
