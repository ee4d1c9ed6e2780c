// The computation exactly as defined, written for plainness rather than speed:
// the yardstick every result of the library is compared with, bit for bit.
#pragma once

#include <cstdint>
#include <vector>

#include "bits.h"

inline std::vector<float> reference(const std::vector<float> &input, std::int32_t period) {
  const std::int64_t size = static_cast<std::int64_t>(input.size());
  std::vector<float> output(input.size());
  for (std::int64_t i = 0; i < size; ++i) {
    if (period < 1 || i < std::int64_t{period} - 1) {
      output[static_cast<std::size_t>(i)] = float_of(kMarkerBits);
      continue;
    }
    double plain = +0.0;
    double weighted = +0.0;
    for (std::int64_t k = 1; k <= period; ++k) {
      const double x = static_cast<double>(input[static_cast<std::size_t>(i - k + 1)]);
      weighted = weighted + static_cast<double>(k) * x;
      plain = plain + x;
    }
    float value;
    if (plain == 0.0 || plain != plain) {
      value = float_of(kMarkerBits);
    } else {
      const double quotient = weighted / plain;
      value = static_cast<float>(-quotient);
      if (value != value) value = float_of(kQuietNaNBits);
    }
    output[static_cast<std::size_t>(i)] = value;
  }
  return output;
}
