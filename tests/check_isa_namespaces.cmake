# Code built under an instruction set's target options names that set in its
# namespace (src/isa.h), so that the linker cannot pick such a copy of an
# inline function or template for code of another set. In the objects of
# the AVX2 and AVX-512 kernels, every symbol the linker may merge (a weak
# one: what an unoptimised build leaves of inline functions and templates)
# that names anything of the library's own must name it in that set's
# namespace. Read mangled, where each name of the library starts
# "8veltrane" wherever it stands (a return type, a template argument).
set(checked 0)
foreach(object IN LISTS OBJECTS)
  if(NOT object MATCHES "kernels/(avx2|avx512)\\.cpp\\.o(bj)?$")
    continue()
  endif()
  set(isa ${CMAKE_MATCH_1})
  string(LENGTH ${isa} isa_length)
  math(EXPR checked "${checked} + 1")
  execute_process(COMMAND ${NM} --defined-only ${object}
    OUTPUT_VARIABLE symbols COMMAND_ERROR_IS_FATAL ANY)
  string(REGEX MATCHALL "[^\n]* [WVu] [^\n]*8veltrane[^\n]*" merged "${symbols}")
  foreach(symbol IN LISTS merged)
    string(REGEX REPLACE "8veltrane(7kernels)?${isa_length}${isa}" "" outside "${symbol}")
    if(outside MATCHES "8veltrane")
      message(FATAL_ERROR "${object}: ${symbol} names the library outside namespace ${isa}")
    endif()
  endforeach()
endforeach()
if(NOT checked EQUAL 2)
  message(FATAL_ERROR "expected the AVX2 and AVX-512 objects among: ${OBJECTS}")
endif()
