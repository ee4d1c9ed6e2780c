// Helpers for tests that run each kernel of the library's table this CPU has.
#pragma once

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <vector>

#include "cpu.h"
#include "kernels/kernels.h"
#include "library.h"
#include "reference.h"

using KernelUnderTest = veltrane::kernels::KernelEntry;
using veltrane::runs_here;
using veltrane::kernels::kKernels;

namespace veltrane::kernels {
inline void PrintTo(const KernelEntry &kernel, std::ostream *os) { *os << kernel.name; }
}  // namespace veltrane::kernels

// A kernel's outputs from `first` on (period - 1 <= first <= size), the
// elements before it left as the canary.
inline std::vector<float> kernel_output(veltrane::kernels::Kernel kernel,
                                        const std::vector<float> &input, std::int32_t period,
                                        std::int32_t first) {
  std::vector<float> output(input.size(), kCanary);
  kernel(input.data(), period, first, static_cast<std::int32_t>(input.size()), output.data());
  return output;
}

// What kernel_output must give: the reference's, with the same canaries.
inline std::vector<float> expected_kernel_output(const std::vector<float> &input,
                                                 std::int32_t period, std::int32_t first) {
  std::vector<float> output = reference(input, period);
  std::fill_n(output.begin(), first, kCanary);
  return output;
}
