// The kernel for a call in a WebAssembly module: the module is built for one
// instruction set, so only the work of the call decides.
#include "../dispatch.h"

#include <cstdint>

namespace veltrane {

#if defined(__wasm_simd128__)
kernels::Kernel choose_kernel(std::int32_t period, std::int32_t first, std::int32_t size) {
  using kernels::kernel_of;
  using kernels::Method;
  // Sliding wins over summing each window anew from period kSlidingFrom + 1
  // on, once outputs (period - kSlidingFrom) reach kSlidingWork (as for
  // SSE2 natively, see ../dispatch.cpp), and from kSlidingOutputs outputs.
  // Measured with bench/wasm.mjs in Node 20 (V8) on the AVX-512 machine of the
  // README, 10^4 prices: sliding 1.5 ns per output at every period; summing
  // anew 1.9, 2.6 and 4.4 ns at periods 4, 5 and 10.
  constexpr std::int64_t kSlidingFrom = 4, kSlidingWork = 1024, kSlidingOutputs = 8;
  const std::int64_t outputs = std::int64_t{size} - first;
  const bool slides = period > kSlidingFrom && outputs >= kSlidingOutputs &&
                      outputs * (period - kSlidingFrom) >= kSlidingWork;
  return slides ? kernel_of(InstructionSet::kSimd128, Method::kSliding)
                : kernel_of(InstructionSet::kSimd128, Method::kWindow);
}
#else
// Without SIMD the definition itself, element by element.
kernels::Kernel choose_kernel(std::int32_t, std::int32_t, std::int32_t) {
  return kernels::kernel_of(InstructionSet::kBaseline, kernels::Method::kDefinition);
}
#endif

}  // namespace veltrane
