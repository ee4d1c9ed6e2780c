// The library's results for a separate output array: the one call most tests make.
#pragma once

#include <cstdint>
#include <vector>

#include "bits.h"
#include "veltrane.h"

// Fills output arrays before a call, so that an element left unwritten shows.
inline constexpr float kCanary = float_of(0xDEADBEEF);

inline std::vector<float> library(const std::vector<float> &input, std::int32_t period) {
  std::vector<float> output(input.size(), kCanary);
  Veltrane(input.data(), period, static_cast<std::int32_t>(input.size()), output.data());
  return output;
}
