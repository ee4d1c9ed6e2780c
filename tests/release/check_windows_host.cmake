# Builds the Windows host example (examples/windows-host) 32-bit and 64-bit
# and runs each under Wine beside each shipped DLL: the DLL of the host's
# own bitness gives the result, the other one the load error the README
# names, ERROR_BAD_EXE_FORMAT (193).
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR}/zip)
file(GLOB zip ${RELEASE_DIR}/veltrane-*-windows.zip)
execute_process(COMMAND ${CMAKE_COMMAND} -E tar xf ${zip} WORKING_DIRECTORY ${WORK_DIR}/zip
  COMMAND_ERROR_IS_FATAL ANY)
set(failures "")
foreach(host x86:i686 x64:x86_64)
  string(REPLACE ":" ";" host ${host})
  list(GET host 0 bitness)
  list(GET host 1 cpu)
  foreach(dll x86 x64)
    set(dir ${WORK_DIR}/${bitness}-host-${dll}-dll)
    file(MAKE_DIRECTORY ${dir})
    execute_process(COMMAND ${cpu}-w64-mingw32-gcc -O2 -Wall -Werror -o ${dir}/host.exe
                            ${SOURCE_DIR}/examples/windows-host/host.c COMMAND_ERROR_IS_FATAL ANY)
    file(COPY ${WORK_DIR}/zip/${dll}/Veltrane.dll DESTINATION ${dir})
    execute_process(COMMAND ${CMAKE_COMMAND} -E env WINEPREFIX=${WINE_PREFIX} WINEDEBUG=-all
                            ${SOURCE_DIR}/cmake/wine-run ${dir}/host.exe
      WORKING_DIRECTORY ${dir} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(dll STREQUAL bitness)
      set(expected "status 0, -1.66666663")
      set(got "status ${status}, ${out}")
    else()
      set(expected "status 1, cannot load Veltrane.dll: error 193")
      set(got "status ${status}, ${err}")
    endif()
    string(STRIP "${got}" got)
    if(NOT got STREQUAL expected)
      string(APPEND failures "\n  ${bitness} host, ${dll} DLL: ${got}; expected ${expected}")
    endif()
  endforeach()
endforeach()
if(failures)
  message(FATAL_ERROR "the Windows host example:${failures}")
endif()
