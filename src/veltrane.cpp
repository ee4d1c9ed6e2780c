#include "veltrane.h"

#include <cstdint>

#include "dispatch.h"
#include "finish.h"
#include "window_sums.h"

namespace {

// Where output lies relative to input[0..size-1], compared as integers:
// ordering pointers into different arrays is unspecified.
enum class Overlap { kNone, kStartsWithin, kStartsBefore };

Overlap overlap_of(const float *input, std::int32_t size, const float *output) {
  const auto in = reinterpret_cast<std::uintptr_t>(input);
  const auto out = reinterpret_cast<std::uintptr_t>(output);
  const auto elements = static_cast<std::uintptr_t>(size);
  if (out >= in)
    return (out - in) / sizeof(float) < elements ? Overlap::kStartsWithin : Overlap::kNone;
  return (in - out) / sizeof(float) < elements ? Overlap::kStartsBefore : Overlap::kNone;
}

}  // namespace

void VELTRANE_CALL Veltrane(const float *input, std::int32_t period, std::int32_t size,
                            float *output) {
  using veltrane::kNoValue;
  using veltrane::window_centroid;

  if (size <= 0) return;
  // Index of the first full window; none when period < 1 or period > size.
  const std::int32_t first = (period < 1 || period > size) ? size : period - 1;

  switch (overlap_of(input, size, output)) {
    case Overlap::kStartsWithin:
      // Walking from the last element down overwrites only inputs that no
      // window still to be computed reads.
      for (std::int32_t i = size - 1; i >= first; --i)
        output[i] = window_centroid(input + i, period);
      for (std::int32_t i = first - 1; i >= 0; --i) output[i] = kNoValue;
      return;
    case Overlap::kStartsBefore:
      // The definition's own walk: later windows read earlier results.
      for (std::int32_t i = 0; i < first; ++i) output[i] = kNoValue;
      for (std::int32_t i = first; i < size; ++i) output[i] = window_centroid(input + i, period);
      return;
    case Overlap::kNone:
      break;
  }
  for (std::int32_t i = 0; i < first; ++i) output[i] = kNoValue;
  if (first < size)
    veltrane::choose_kernel(period, first, size)(input, period, first, size, output);
}
