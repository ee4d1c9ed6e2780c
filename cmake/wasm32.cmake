# WebAssembly (wasm32) with Debian's clang and its linker, wasm-ld: the
# library is freestanding there, so no WASI or Emscripten run-time is used,
# only the C and C++ headers Debian builds for wasm32 (libc++-14-dev-wasm32
# and wasi-libc), for <bit>, <cmath> and <limits>, whose parts used here are
# all inline or compiler built-ins.
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR wasm32)

find_program(CMAKE_CXX_COMPILER NAMES clang++-14 clang++ REQUIRED)
set(CMAKE_CXX_COMPILER_TARGET wasm32)

# No run-time to link, so CMake's checks compile without linking.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)

set(CMAKE_CXX_STANDARD_INCLUDE_DIRECTORIES
  /usr/lib/llvm-14/include/wasm32-wasi/c++/v1   # libc++ (libc++-14-dev-wasm32)
  /usr/include/wasm32-wasi)                      # the C headers under it (wasi-libc)
# -nostdlib: nothing of a C or C++ run-time is linked in; a call into one
# would be an import, and the link refuses undefined symbols.
set(CMAKE_CXX_FLAGS_INIT "-nostdlib")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-nostdlib -fuse-ld=lld")
