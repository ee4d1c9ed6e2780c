# The library keeps no state: nothing in the shipped file stays writable
# once the loader has done with it, so no global, static or thread-local
# variable can hide in it. What the file format itself needs is allowed,
# and no more:
# - ELF (the shared library): writable sections only inside the RELRO
#   segment, which the loader makes read-only after relocating, before any
#   of the library's code runs. Today that is .dynamic alone (ld.so adjusts
#   its addresses in place); a constant table of pointers would add
#   .data.rel.ro and .got, which are as constant. No .init_array,
#   .fini_array or .preinit_array: those sit in RELRO too, but only hold the
#   constructors and destructors that the library does not have.
# - PE (the DLLs): every section read-only but .idata, the import table the
#   loader writes into (empty here, as binary.pe checks), and .rsrc, the
#   version resource, which GNU ld marks writable and nothing writes.
# Anything else (.data, .bss, .tdata, .tbss, .tls, .CRT, ...) fails.
execute_process(COMMAND ${OBJDUMP} -h -p ${LIBRARY}
  OUTPUT_VARIABLE headers COMMAND_ERROR_IS_FATAL ANY)

# Each section, as objdump -h prints it: index, name, size, address, load
# address, file offset and alignment, then its flags on the next line.
string(REGEX MATCHALL
  "\n +[0-9]+ [^ \n]+ +[0-9a-f]+ +[0-9a-f]+ +[0-9a-f]+ +[0-9a-f]+ +2\\*\\*[0-9]+\n +[^\n]*"
  sections "${headers}")
if(NOT sections)
  message(FATAL_ERROR "no sections read from ${LIBRARY}:\n${headers}")
endif()

if(headers MATCHES "file format pei-")
  set(allowed "^\\.(idata|rsrc)$")
else()
  if(headers MATCHES "\n +RELRO off +0x[0-9a-f]+ vaddr 0x([0-9a-f]+) [^\n]*\n +filesz 0x[0-9a-f]+ memsz 0x([0-9a-f]+)")
    math(EXPR relro_begin "0x${CMAKE_MATCH_1}")
    math(EXPR relro_end "0x${CMAKE_MATCH_1} + 0x${CMAKE_MATCH_2}")
  else()
    set(relro_begin 0)
    set(relro_end 0)
  endif()
endif()

set(failures "")
foreach(section IN LISTS sections)
  string(REGEX MATCH "\n +[0-9]+ ([^ \n]+) +([0-9a-f]+) +([0-9a-f]+) [^\n]*\n +([^\n]*)" _ "${section}")
  set(name "${CMAKE_MATCH_1}")
  set(size "${CMAKE_MATCH_2}")
  set(address "${CMAKE_MATCH_3}")
  set(flags "${CMAKE_MATCH_4}")
  if(name MATCHES "^\\.(init_array|fini_array|preinit_array|ctors|dtors)$")
    string(APPEND failures "\n  ${name}: code the loader would run")
  endif()
  if(NOT flags MATCHES "ALLOC" OR flags MATCHES "READONLY")
    continue()
  endif()
  if(DEFINED relro_begin)
    math(EXPR begin "0x${address}")
    math(EXPR end "0x${address} + 0x${size}")
    if(begin LESS relro_begin OR end GREATER relro_end)
      string(APPEND failures "\n  ${name}: writable after loading (${flags})")
    endif()
  elseif(NOT name MATCHES "${allowed}")
    string(APPEND failures "\n  ${name}: writable (${flags})")
  endif()
endforeach()

if(failures)
  message(FATAL_ERROR "${LIBRARY} has data of its own:${failures}\n\n${headers}")
endif()
