#include "plain.h"

#include <bit>
#include <cstdint>

void plain_definition(const float *input, std::int32_t period, std::int32_t size, float *output) {
  const float marker = std::bit_cast<float>(std::uint32_t{0x7F7FC99E});
  for (std::int32_t i = 0; i < size; ++i) {
    if (period < 1 || i < period - 1) {
      output[i] = marker;
      continue;
    }
    double plain = 0.0, weighted = 0.0;
    for (std::int32_t k = 1; k <= period; ++k) {
      const double x = input[i - k + 1];
      weighted = weighted + static_cast<double>(k) * x;
      plain = plain + x;
    }
    if (plain == 0.0 || plain != plain) {
      output[i] = marker;
    } else {
      const float value = static_cast<float>(-(weighted / plain));
      output[i] = value != value ? std::bit_cast<float>(std::uint32_t{0x7FC00000}) : value;
    }
  }
}
