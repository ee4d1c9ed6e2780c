// The kernels behind Veltrane: each fills output[first..size-1] for windows
// of `period` elements (1 <= period, period - 1 <= first <= size), reads only
// input[first - period + 1 .. size - 1], and writes nothing else. They give
// the same bits as window_centroid for every element, and may only be called
// on a CPU that has their instruction set.
#pragma once

#include <cstdint>

namespace veltrane::kernels {

using KernelFunction = void(const float *input, std::int32_t period, std::int32_t first,
                            std::int32_t size, float *output);
using Kernel = KernelFunction *;

// The definition, element by element.
KernelFunction window_scalar;

// Several consecutive outputs at once, one per vector lane, each window summed anew.
KernelFunction window_sse2, window_avx2, window_avx512;

// Slides both sums along stretches where that is exact, and hands the rest to
// the window kernel of the same instruction set.
KernelFunction sliding_sse2, sliding_avx2, sliding_avx512;

// The sliding path checks a stretch and slides it this many outputs at a
// time, so that whichever of the two comes second finds the inputs of the
// piece still in cache, and a piece slid before its check failed costs
// little to do again. Measured with AVX-512 at 10^6 prices: 1024 to 65536
// all within 4% (0.53 to 0.55 ns per output).
inline constexpr std::int64_t kSlidingPiece = 4096;

}  // namespace veltrane::kernels
