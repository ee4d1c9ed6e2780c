#include <cstdint>

#include "../window_sums.h"
#include "kernels.h"

namespace veltrane::kernels::scalar {

void definition(const float *input, std::int32_t period, std::int32_t first, std::int32_t size,
                float *output) {
  for (std::int32_t i = first; i < size; ++i) output[i] = window_centroid(input + i, period);
}

}  // namespace veltrane::kernels::scalar
