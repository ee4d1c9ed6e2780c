# The library the benchmark times is the one that ships, on which the tests
# ran: the bench preset's library and the bench-win32 preset's DLL, built
# afresh, are byte for byte those of the linux and win32 builds that the
# release packs (the builds being reproducible, the same flags give the same
# bytes wherever they are built).
file(REMOVE_RECURSE ${WORK_DIR})
file(STRINGS ${SOURCE_DIR}/build/linux/CMakeCache.txt version REGEX "^CMAKE_PROJECT_VERSION:")
string(REGEX REPLACE ".*=" "" version "${version}")
set(failures "")
set(bench_presets bench bench-win32)
set(shipped_builds linux win32)
set(libraries src/libveltrane.so.${version} bin/Veltrane.dll)
foreach(bench shipped library IN ZIP_LISTS bench_presets shipped_builds libraries)
  execute_process(COMMAND ${CMAKE_COMMAND} --preset ${bench} -B ${WORK_DIR}/${bench}
    WORKING_DIRECTORY ${SOURCE_DIR} OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  execute_process(COMMAND ${CMAKE_COMMAND} --build ${WORK_DIR}/${bench} --target veltrane
    OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  file(SHA256 ${SOURCE_DIR}/build/${shipped}/${library} expected)
  file(SHA256 ${WORK_DIR}/${bench}/${library} actual)
  if(NOT actual STREQUAL expected)
    string(APPEND failures "\n  the ${bench} preset's ${library} is not that of build/${shipped}")
  endif()
endforeach()
if(failures)
  message(FATAL_ERROR "what the benchmark times is not what ships:${failures}")
endif()
