#include "veltrane.h"

#include <cstdint>

#include "finish.h"
#include "window.h"

namespace {

// True when output starts inside input[0..size-1], in place among them.
// Walking from the last element down then overwrites only inputs that no
// window still to be computed reads.
bool output_starts_within_input(const float *input, std::int32_t size, const float *output) {
  // Compared as integers: ordering pointers into different arrays is unspecified.
  const auto in = reinterpret_cast<std::uintptr_t>(input);
  const auto out = reinterpret_cast<std::uintptr_t>(output);
  return out >= in && (out - in) / sizeof(float) < static_cast<std::uintptr_t>(size);
}

}  // namespace

void VELTRANE_CALL Veltrane(const float *input, std::int32_t period, std::int32_t size,
                            float *output) {
  using veltrane::kNoValue;
  using veltrane::window_centroid;

  if (size <= 0) return;
  // Index of the first full window; none when period < 1 or period > size.
  const std::int32_t first = (period < 1 || period > size) ? size : period - 1;

  if (output_starts_within_input(input, size, output)) {
    for (std::int32_t i = size - 1; i >= first; --i) output[i] = window_centroid(input + i, period);
    for (std::int32_t i = first - 1; i >= 0; --i) output[i] = kNoValue;
  } else {
    for (std::int32_t i = 0; i < first; ++i) output[i] = kNoValue;
    for (std::int32_t i = first; i < size; ++i) output[i] = window_centroid(input + i, period);
  }
}
