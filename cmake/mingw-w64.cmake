# Cross-compiles for Windows with Debian's mingw-w64 tool chain, for the
# triplet the including toolchain file names, and runs what it builds under
# Wine, so ctest runs the Windows tests on this machine.
set(CMAKE_SYSTEM_NAME Windows)

# The posix flavour: the test host uses std::thread. The library itself links
# no run-time at all, so the flavour does not reach it.
set(CMAKE_C_COMPILER ${VELTRANE_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VELTRANE_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${VELTRANE_MINGW_TRIPLET}-windres)
find_program(CMAKE_OBJDUMP ${VELTRANE_MINGW_TRIPLET}-objdump REQUIRED)

set(CMAKE_FIND_ROOT_PATH /usr/${VELTRANE_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Wine runs what the build makes in a prefix of its own, one per bitness,
# which every build of that bitness shares (the tests, the benchmark's host):
# build/wine/win32 (a 32-bit prefix, half the size of a 64-bit one) and
# build/wine/win64. The build makes it once (cmake/wine.cmake); Wine keeps its
# diagnostics to itself.
if(VELTRANE_MINGW_TRIPLET MATCHES "^i686")
  set(VELTRANE_WINE_ARCH win32)
else()
  set(VELTRANE_WINE_ARCH win64)
endif()
get_filename_component(VELTRANE_WINE_PREFIX
  ${CMAKE_CURRENT_LIST_DIR}/../build/wine/${VELTRANE_WINE_ARCH} ABSOLUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR env WINEPREFIX=${VELTRANE_WINE_PREFIX} WINEDEBUG=-all
    ${CMAKE_CURRENT_LIST_DIR}/wine-run)
