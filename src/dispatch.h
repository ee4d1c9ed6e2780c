// Which kernel computes a call: chosen anew for every call, from the size of
// the work and, where a faster instruction set saves more than asking the CPU
// costs, from what the CPU offers right now. Nothing is kept between calls.
#pragma once

#include <cstdint>

#include "kernels/kernels.h"

namespace veltrane {

// The kernel for outputs [first, size) of windows of `period` elements.
kernels::Kernel choose_kernel(std::int32_t period, std::int32_t first, std::int32_t size);

// The baseline's sliding kernel as calls get it: the windows it does not
// slide go to the baseline's window kernel until their work pays for asking
// the CPU, then to the best window kernel this CPU has.
kernels::KernelFunction sliding_detecting_late;

}  // namespace veltrane
