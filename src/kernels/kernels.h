// The kernels behind Veltrane: each fills output[first..size-1] for windows
// of `period` elements (1 <= period, period - 1 <= first <= size), reads only
// input[first - period + 1 .. size - 1], and writes nothing else. They give
// the same bits as window_centroid for every element, and may only be called
// on a CPU that has their instruction set. Each instruction set's kernels,
// and everything compiled for them, live in the namespace of that set.
#pragma once

#include <cstdint>
#include <type_traits>

namespace veltrane {

#if defined(__wasm__)
// A WebAssembly module is built for one set: SIMD128 or none (the definition).
enum class InstructionSet { kBaseline, kSimd128 };
#else
// Ordered: a CPU that has one has every set before it.
enum class InstructionSet { kBaseline, kAvx2, kAvx512 };
#endif

}  // namespace veltrane

namespace veltrane::kernels {

using KernelFunction = void(const float *input, std::int32_t period, std::int32_t first,
                            std::int32_t size, float *output);
using Kernel = KernelFunction *;

// Picks the window kernel for the outputs [from, to) that a sliding kernel
// does not slide: a callable and its state behind plain pointers, so that a
// kernel knows nothing of who chooses.
class WindowChoice {
 public:
  template <class Choose>
  explicit WindowChoice(Choose &&choose)
      : state_(&choose), call_([](void *state, std::int64_t from, std::int64_t to) {
          return (*static_cast<std::remove_reference_t<Choose> *>(state))(from, to);
        }) {}
  Kernel operator()(std::int64_t from, std::int64_t to) const { return call_(state_, from, to); }

 private:
  void *state_;
  Kernel (*call_)(void *state, std::int64_t from, std::int64_t to);
};

// The definition, element by element: the yardstick of every other kernel.
namespace scalar {
KernelFunction definition;
}

#if defined(__wasm__)
namespace simd128 {  // two lanes of doubles, in a module built with SIMD128
KernelFunction window, sliding;
}
#else
// `window`: several consecutive outputs at once, one per vector lane, each
// window summed anew. `sliding`: slides both sums along stretches where that
// is exact, and sums the windows of the rest anew.
namespace sse2 {  // two lanes of doubles
KernelFunction window, sliding;
// `sliding`, with the windows it does not slide summed by `choose`'s pick.
void sliding(const float *input, std::int32_t period, std::int32_t first, std::int32_t size,
             float *output, WindowChoice choose);
}  // namespace sse2
namespace avx2 {  // four lanes and the fused multiply-add
KernelFunction window, sliding;
}
namespace avx512 {  // eight lanes, AVX-512F only
KernelFunction window, sliding;
}
#endif

enum class Method { kDefinition, kWindow, kSliding };

struct KernelEntry {
  const char *name;
  InstructionSet needs;
  Method method;
  Kernel kernel;
};

// Every kernel of the library: the dispatcher picks from it, the tests run
// each one this CPU has.
inline constexpr KernelEntry kKernels[] = {
    {"definition", InstructionSet::kBaseline, Method::kDefinition, scalar::definition},
#if defined(__wasm_simd128__)
    {"window_simd128", InstructionSet::kSimd128, Method::kWindow, simd128::window},
    {"sliding_simd128", InstructionSet::kSimd128, Method::kSliding, simd128::sliding},
#elif !defined(__wasm__)
    {"window_sse2", InstructionSet::kBaseline, Method::kWindow, sse2::window},
    {"window_avx2", InstructionSet::kAvx2, Method::kWindow, avx2::window},
    {"window_avx512", InstructionSet::kAvx512, Method::kWindow, avx512::window},
    {"sliding_sse2", InstructionSet::kBaseline, Method::kSliding, sse2::sliding},
    {"sliding_avx2", InstructionSet::kAvx2, Method::kSliding, avx2::sliding},
    {"sliding_avx512", InstructionSet::kAvx512, Method::kSliding, avx512::sliding},
#endif
};

// The kernel of `method` for `set`, looked up while compiling: a pair the
// table lacks does not compile.
consteval Kernel kernel_of(InstructionSet set, Method method) {
  for (const KernelEntry &entry : kKernels)
    if (entry.needs == set && entry.method == method) return entry.kernel;
  __builtin_unreachable();  // not a constant: stops the compilation
}

// The sliding path checks a stretch and slides it this many outputs at a
// time, so that whichever of the two comes second finds the inputs of the
// piece still in cache, and a piece slid before its check failed costs
// little to do again. Measured with AVX-512 at 10^6 prices: 1024 to 65536
// all within 4% (0.53 to 0.55 ns per output).
inline constexpr std::int64_t kSlidingPiece = 4096;

// Where a set slides in segments (see sliding.h), its check rides along in
// the one pass, and the longer the piece the less its segments' first
// windows cost; a piece done again after its check failed still finds its
// 256 KiB of inputs in the second-level cache.
inline constexpr std::int64_t kSegmentedPiece = 65536;

}  // namespace veltrane::kernels
