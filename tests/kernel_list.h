// Every kernel of the library, for tests that run each one the CPU supports.
#pragma once

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <vector>

#include "dispatch.h"
#include "kernels/kernels.h"
#include "library.h"
#include "reference.h"

struct KernelUnderTest {
  const char *name;
  veltrane::kernels::Kernel kernel;
  veltrane::InstructionSet needs;
  bool sliding;
};

inline constexpr KernelUnderTest kKernels[] = {
    {"window_scalar", veltrane::kernels::window_scalar, veltrane::InstructionSet::kBaseline, false},
    {"window_sse2", veltrane::kernels::window_sse2, veltrane::InstructionSet::kBaseline, false},
    {"window_avx2", veltrane::kernels::window_avx2, veltrane::InstructionSet::kAvx2, false},
    {"window_avx512", veltrane::kernels::window_avx512, veltrane::InstructionSet::kAvx512, false},
    {"sliding_sse2", veltrane::kernels::sliding_sse2, veltrane::InstructionSet::kBaseline, true},
    {"sliding_avx2", veltrane::kernels::sliding_avx2, veltrane::InstructionSet::kAvx2, true},
    {"sliding_avx512", veltrane::kernels::sliding_avx512, veltrane::InstructionSet::kAvx512, true},
};

inline void PrintTo(const KernelUnderTest &kernel, std::ostream *os) { *os << kernel.name; }

inline bool runs_here(const KernelUnderTest &kernel) {
  return static_cast<int>(kernel.needs) <= static_cast<int>(veltrane::best_instruction_set());
}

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
