// What this x86 CPU and its operating system offer, asked anew on every
// call: nothing is kept between calls.
#pragma once

#include "kernels/kernels.h"

namespace veltrane {

// Asks the CPU (cpuid) and the operating system (xgetbv).
InstructionSet best_instruction_set();

// Whether this CPU has what the kernel needs.
inline bool runs_here(const kernels::KernelEntry &entry) {
  return static_cast<int>(entry.needs) <= static_cast<int>(best_instruction_set());
}

}  // namespace veltrane
