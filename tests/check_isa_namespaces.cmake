# Code built under an instruction set's target options names that set in its
# namespace (src/isa.h), so that the linker cannot pick such a copy of an
# inline function or template for code of another set. In the objects of
# the AVX2 and AVX-512 kernels, every function of the library's own that the
# linker may merge (a weak symbol: what an unoptimised build leaves of inline
# functions and templates) must therefore lie in that set's namespace.
set(checked 0)
foreach(object IN LISTS OBJECTS)
  if(NOT object MATCHES "kernels/(avx2|avx512)\\.cpp\\.o(bj)?$")
    continue()
  endif()
  set(isa ${CMAKE_MATCH_1})
  math(EXPR checked "${checked} + 1")
  execute_process(COMMAND ${NM} -C --defined-only ${object}
    OUTPUT_VARIABLE symbols COMMAND_ERROR_IS_FATAL ANY)
  string(REGEX MATCHALL "[^\n]* [WVu] veltrane::[^\n]*" merged "${symbols}")
  foreach(symbol IN LISTS merged)
    if(NOT symbol MATCHES " veltrane::(kernels::)?${isa}::")
      message(FATAL_ERROR "${object}: ${symbol} is not in namespace ${isa}")
    endif()
  endforeach()
endforeach()
if(NOT checked EQUAL 2)
  message(FATAL_ERROR "expected the AVX2 and AVX-512 objects among: ${OBJECTS}")
endif()
