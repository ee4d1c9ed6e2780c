// Which kernel computes a call: chosen anew for every call, from the size of
// the work and, where a faster instruction set saves more than asking the CPU
// costs, from what the CPU offers right now. Nothing is kept between calls.
#pragma once

#include <cstdint>

#include "kernels/kernels.h"

namespace veltrane {

// The kernel for outputs [first, size) of windows of `period` elements.
kernels::Kernel choose_kernel(std::int32_t period, std::int32_t first, std::int32_t size);

// The window kernel for the outputs a baseline sliding call does not slide,
// one stretch of them after another: the baseline's own, until the window
// work of the call is seen to be large enough that detecting the CPU pays,
// then (detected once) the best this CPU has. One per call, on its stack.
class FallbackWindowKernel {
 public:
  FallbackWindowKernel(std::int64_t period, std::int64_t first, std::int64_t end)
      : period_(period), first_(first), end_(end) {}

  // The kernel for outputs [from, to), the next stretch not slid.
  kernels::Kernel for_outputs(std::int64_t from, std::int64_t to);

 private:
  std::int64_t period_, first_, end_;
  std::int64_t fallen_back_ = 0;      // outputs handed to a window kernel so far
  kernels::Kernel chosen_ = nullptr;  // once detected
};

}  // namespace veltrane
