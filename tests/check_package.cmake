# Builds a C consumer against an installed tree and runs it, linked three
# ways: find_package(Veltrane) shared and static, and pkg-config. The tree is
# PREFIX, or else BUILD_DIR installed into a scratch prefix.
file(REMOVE_RECURSE ${WORK_DIR})
if(NOT DEFINED PREFIX)
  set(PREFIX ${WORK_DIR}/prefix)
  execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX}
    COMMAND_ERROR_IS_FATAL ANY)
endif()
# The consumer builds with the project's own generator: it is there for sure.
execute_process(COMMAND ${CMAKE_COMMAND} -S ${CONSUMER_DIR} -B ${WORK_DIR}/build
  -G ${GENERATOR} -DCMAKE_MAKE_PROGRAM=${MAKE_PROGRAM}
  -DCMAKE_PREFIX_PATH=${PREFIX} COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND ${CMAKE_COMMAND} --build ${WORK_DIR}/build COMMAND_ERROR_IS_FATAL ANY)
foreach(consumer consumer_cmake consumer_static consumer_pkgconfig)
  execute_process(COMMAND ${WORK_DIR}/build/${consumer} COMMAND_ERROR_IS_FATAL ANY)
endforeach()
