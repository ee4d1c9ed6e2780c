# The shared library's dynamic symbol table holds Veltrane and nothing else:
# no other export, and no import either.
execute_process(COMMAND ${NM} -D ${LIBRARY}
  OUTPUT_VARIABLE symbols COMMAND_ERROR_IS_FATAL ANY)
string(STRIP "${symbols}" symbols)
if(NOT symbols MATCHES "^[0-9a-f]+ T Veltrane$")
  message(FATAL_ERROR "expected Veltrane as the only dynamic symbol, got:\n${symbols}")
endif()
