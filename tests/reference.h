// The computation exactly as defined, written for plainness rather than speed:
// the yardstick every result of the library is compared with, bit for bit.
#pragma once

#include <cstdint>
#include <vector>

#include "bits.h"

// The definition's own walk: elements in increasing order, each stored right
// after its window is summed, so an output overlapping the input feeds
// results into later windows.
inline void reference_walk(const float *input, std::int32_t period, std::int32_t size,
                           float *output) {
  for (std::int64_t i = 0; i < size; ++i) {
    if (period < 1 || i < std::int64_t{period} - 1) {
      output[i] = float_of(kMarkerBits);
      continue;
    }
    double plain = +0.0;
    double weighted = +0.0;
    for (std::int64_t k = 1; k <= period; ++k) {
      const double x = static_cast<double>(input[i - k + 1]);
      weighted = weighted + static_cast<double>(k) * x;
      plain = plain + x;
    }
    float value;
    if (plain == 0.0 || plain != plain) {
      value = float_of(kMarkerBits);
    } else {
      const double quotient = weighted / plain;
      // NaN is asked of the double: a float compare of a subnormal result
      // would raise x86's denormal-operand flag, which the sums of normal
      // inputs never raise.
      value = quotient != quotient ? float_of(kQuietNaNBits) : static_cast<float>(-quotient);
    }
    output[i] = value;
  }
}

// The results for a separate output array.
inline std::vector<float> reference(const std::vector<float> &input, std::int32_t period) {
  std::vector<float> output(input.size());
  reference_walk(input.data(), period, static_cast<std::int32_t>(input.size()), output.data());
  return output;
}
