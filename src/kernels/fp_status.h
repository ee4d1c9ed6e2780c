// The floating-point status of the calling thread, as far as the sliding
// path must look at it: whether every trap is masked, whether it rounds to
// nearest, and the status flags, to take back those raised by work that is
// then done again. In the
// including set's namespace (isa.h), as all the kernels' code is.
#pragma once

#if defined(__SSE2__)
#  include <xmmintrin.h>  // MXCSR: the flags and traps of every vector and double operation
#endif

#include "../isa.h"

VELTRANE_ISA_BEGIN
namespace veltrane::kernels::VELTRANE_ISA {

#if defined(__SSE2__)
inline bool every_trap_masked() { return (_mm_getcsr() & _MM_MASK_MASK) == _MM_MASK_MASK; }
inline bool rounds_to_nearest() { return (_mm_getcsr() & _MM_ROUND_MASK) == _MM_ROUND_NEAREST; }
inline unsigned floating_point_status() { return _mm_getcsr(); }
inline void restore_floating_point_status(unsigned status) { _mm_setcsr(status); }
#elif defined(__wasm__)
// WebAssembly has neither status flags nor traps, and rounds to nearest only.
inline bool every_trap_masked() { return true; }
inline bool rounds_to_nearest() { return true; }
inline unsigned floating_point_status() { return 0; }
inline void restore_floating_point_status(unsigned) {}
#else
#  error "the sliding path needs this target's floating-point status"
#endif

}  // namespace veltrane::kernels::VELTRANE_ISA
VELTRANE_ISA_END
