// The instruction set a file's own code is compiled for. Its code goes in a
// namespace of that name, between VELTRANE_ISA_BEGIN and VELTRANE_ISA_END,
// which turn the set's target options on and off again: the standard headers
// around it stay baseline code, and an inline function or template built for
// one instruction set has a name of its own, so the linker can never pick it
// for code of another. A file compiled for another set than the baseline
// defines VELTRANE_ISA and VELTRANE_ISA_TARGET (GCC's target string) before
// it includes any header of the library.
#pragma once

#ifndef VELTRANE_ISA
#  define VELTRANE_ISA baseline
#endif

// (unformatted: the formatter would split # from its operand)
// clang-format off
#ifdef VELTRANE_ISA_TARGET
#  define VELTRANE_PRAGMA(text) VELTRANE_PRAGMA_TEXT(text)
#  define VELTRANE_PRAGMA_TEXT(text) _Pragma(#text)
#  define VELTRANE_ISA_BEGIN \
    _Pragma("GCC push_options") VELTRANE_PRAGMA(GCC target(VELTRANE_ISA_TARGET))
#  define VELTRANE_ISA_END _Pragma("GCC pop_options")
#else
#  define VELTRANE_ISA_BEGIN
#  define VELTRANE_ISA_END
#endif
// clang-format on
