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

# Wine gets a prefix of its own inside the build directory, made once by the
# build (see tests/windows), and keeps its diagnostics to itself.
set(VELTRANE_WINE_PREFIX ${CMAKE_BINARY_DIR}/wine)
set(CMAKE_CROSSCOMPILING_EMULATOR env WINEPREFIX=${VELTRANE_WINE_PREFIX} WINEDEBUG=-all
    ${CMAKE_CURRENT_LIST_DIR}/wine-run)
