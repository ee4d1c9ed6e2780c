// The definition of one output element: both sums of its window formed anew
// in double precision, newest element (position 1) first, oldest last.
#pragma once

#include <cstdint>

#include "finish.h"
#include "isa.h"

VELTRANE_ISA_BEGIN
namespace veltrane {
inline namespace VELTRANE_ISA {

// A window's two sums: W, the weighted one, adds each element times its
// position (1 for the newest, period for the oldest); S, the plain one, adds
// the elements. The output is -(W / S).
struct WindowSums {
  double weighted;
  double plain;
};

inline WindowSums window_sums(const float *newest, std::int32_t period) {
  double weighted = 0.0;
  double plain = 0.0;
  for (std::int32_t k = 0; k < period; ++k) {  // k < period: no overflow at INT32_MAX
    const double x = newest[-k];
    weighted += static_cast<double>(k + 1) * x;
    plain += x;
  }
  return {weighted, plain};
}

inline float window_centroid(const float *newest, std::int32_t period) {
  const WindowSums sums = window_sums(newest, period);
  return finish(sums.weighted, sums.plain);
}

}  // namespace VELTRANE_ISA
}  // namespace veltrane
VELTRANE_ISA_END
