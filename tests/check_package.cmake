# Builds the C consumer (examples/consumer) against an installed tree and
# runs it, linked three ways: find_package(Veltrane) shared and static, and
# pkg-config; then builds it with the README's own command line, finding the
# package through PKG_CONFIG_PATH and the library through LD_LIBRARY_PATH.
# The tree is PREFIX, or else BUILD_DIR installed into a scratch prefix.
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
  execute_process(COMMAND ${WORK_DIR}/build/${consumer} OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
endforeach()

file(GLOB_RECURSE pc_file ${PREFIX}/*/veltrane.pc)
get_filename_component(pc_dir ${pc_file} DIRECTORY)
get_filename_component(lib_dir ${pc_dir} DIRECTORY)
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env PKG_CONFIG_PATH=${pc_dir}
          sh -c [[cc "$1" $(pkg-config --cflags --libs veltrane) -o "$2"]] sh
          ${CONSUMER_DIR}/app.c ${WORK_DIR}/app
  COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND ${CMAKE_COMMAND} -E env LD_LIBRARY_PATH=${lib_dir} ${WORK_DIR}/app
  OUTPUT_VARIABLE printed COMMAND_ERROR_IS_FATAL ANY)
set(expected "0: no value\n1: no value\n2: -1.66666663\n3: -1.77777779\n4: -1.83333337\n5: -1.86666667\n")
if(NOT printed STREQUAL expected)
  message(FATAL_ERROR "the consumer printed\n${printed}expected\n${expected}")
endif()
