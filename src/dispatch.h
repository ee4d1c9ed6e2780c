// Which kernel computes a call: chosen anew for every call, from the size of
// the work and, for large work, from what the CPU offers right now.
#pragma once

#include <cstdint>

#include "kernels/kernels.h"

namespace veltrane {

// The kernel for outputs [first, size) of windows of `period` elements.
kernels::Kernel choose_kernel(std::int32_t period, std::int32_t first, std::int32_t size);

}  // namespace veltrane
