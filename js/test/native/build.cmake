# Configures and builds the native outputs program with the machine's own
# compiler (a build of its own beside the WebAssembly one).
execute_process(COMMAND ${CMAKE_COMMAND} -S ${CMAKE_CURRENT_LIST_DIR} -B ${BINARY_DIR} -G Ninja
                        -DCMAKE_BUILD_TYPE=Release -DVELTRANE_SOURCE_DIR=${SOURCE_DIR}
                COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BINARY_DIR} -j4 COMMAND_ERROR_IS_FATAL ANY)
