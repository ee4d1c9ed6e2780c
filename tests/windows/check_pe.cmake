# The shipped DLL, as objdump reads its headers: the expected machine, a DLL,
# Veltrane as the one export at ordinal 1 of the module "Veltrane.dll",
# nothing imported at all, relocatable, and loadable at any address
# with a non-executable stack and heap.
execute_process(COMMAND ${OBJDUMP} -p ${LIBRARY}
  OUTPUT_VARIABLE headers COMMAND_ERROR_IS_FATAL ANY)

set(failures "")
function(expect pattern what)
  if(NOT headers MATCHES "${pattern}")
    set(failures "${failures}\n  ${what}" PARENT_SCOPE)
  endif()
endfunction()

expect("file format pei-${MACHINE}\n" "file format pei-${MACHINE}")
expect("Characteristics 0x[0-9a-f]+\n([^\n]*\n)*\tDLL\n" "the DLL characteristic")
expect("\n\t+DYNAMIC_BASE\n" "DYNAMIC_BASE")
expect("\n\t+NX_COMPAT\n" "NX_COMPAT")
foreach(flag IN LISTS EXTRA_DLL_CHARACTERISTICS)
  expect("\n\t+${flag}\n" "${flag}")
endforeach()
expect("Base Relocation Directory \\[\\.reloc\\]" "a .reloc section")
expect("\nName[ \t]+[0-9a-f]+ Veltrane\\.dll\n" "the module name Veltrane.dll")
expect("\nOrdinal Base[ \t]+1\n" "ordinal base 1")
expect("\n\tExport Address Table[ \t]+00000001\n" "exactly one export")
expect("\\[Ordinal/Name Pointer\\] Table\n\t\\[ +0\\] Veltrane\n" "the export named Veltrane")

# The import table names no DLL: the module depends on nothing, not even
# KERNEL32.dll.
string(REGEX MATCHALL "\n\tDLL Name: [^\n]+" imports "${headers}")
foreach(import IN LISTS imports)
  string(REGEX REPLACE "\n\tDLL Name: " "" import "${import}")
  string(APPEND failures "\n  an empty import table, found ${import}")
endforeach()

if(failures)
  message(FATAL_ERROR "${LIBRARY} lacks:${failures}\n\n${headers}")
endif()
