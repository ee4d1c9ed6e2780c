# Builds the Pascal and C# examples from the unpacked Linux tarball, as the
# README tells a user to, and runs them against the tarball's library.
file(REMOVE_RECURSE ${WORK_DIR})
set(prefix ${WORK_DIR}/prefix)
set(bindings ${prefix}/share/veltrane/bindings)
set(out ${WORK_DIR}/example)
file(MAKE_DIRECTORY ${prefix} ${out})
execute_process(COMMAND ${CMAKE_COMMAND} -E tar xf ${TARBALL} WORKING_DIRECTORY ${prefix}
  COMMAND_ERROR_IS_FATAL ANY)

execute_process(COMMAND ${FPC} -l- -v0ew -Fu${bindings}/pascal -Fl${prefix}/lib -FU${out} -FE${out}
                        ${bindings}/pascal/Example.dpr COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND ${MCS} -langversion:7.2 -out:${out}/Example.exe
                        ${bindings}/dotnet/Veltrane.cs ${bindings}/dotnet/Example.cs
  COMMAND_ERROR_IS_FATAL ANY)

set(failures "")
foreach(example IN ITEMS "${out}/Example" "${MONO}|${out}/Example.exe")
  string(REPLACE "|" ";" command "${example}")
  # The examples check their own result; the exit status says.
  execute_process(COMMAND ${CMAKE_COMMAND} -E env LD_LIBRARY_PATH=${prefix}/lib ${command}
    OUTPUT_VARIABLE printed ERROR_VARIABLE errors RESULT_VARIABLE status)
  if(NOT status EQUAL 0 OR NOT printed MATCHES "^0: no value\n1: no value\n2: -1\\.666666")
    string(APPEND failures "\n  ${command}: exit status ${status}\n${printed}${errors}")
  endif()
endforeach()
if(failures)
  message(FATAL_ERROR "the examples of bindings/, built from the tarball:${failures}")
endif()
