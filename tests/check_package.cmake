# Installs the build into a scratch prefix and builds a C consumer against it
# twice: through find_package(Veltrane) and through pkg-config.
file(REMOVE_RECURSE ${WORK_DIR})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${WORK_DIR}/prefix
  COMMAND_ERROR_IS_FATAL ANY)
# The consumer builds with the project's own generator: it is there for sure.
execute_process(COMMAND ${CMAKE_COMMAND} -S ${CONSUMER_DIR} -B ${WORK_DIR}/build
  -G ${GENERATOR} -DCMAKE_MAKE_PROGRAM=${MAKE_PROGRAM}
  -DCMAKE_PREFIX_PATH=${WORK_DIR}/prefix COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND ${CMAKE_COMMAND} --build ${WORK_DIR}/build COMMAND_ERROR_IS_FATAL ANY)
foreach(consumer consumer_cmake consumer_static consumer_pkgconfig)
  execute_process(COMMAND ${WORK_DIR}/build/${consumer} COMMAND_ERROR_IS_FATAL ANY)
endforeach()
