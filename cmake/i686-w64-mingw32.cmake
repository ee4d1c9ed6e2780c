# 32-bit Windows on x86.
set(CMAKE_SYSTEM_PROCESSOR x86)
set(VELTRANE_MINGW_TRIPLET i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
