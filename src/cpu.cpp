#include "cpu.h"

#include <cpuid.h>

#include <cstdint>

namespace veltrane {
namespace {

// Extended control register 0: the register state the operating system saves.
std::uint64_t xcr0() {
  std::uint32_t low, high;
  __asm__("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
  return (std::uint64_t{high} << 32) | low;
}

}  // namespace

InstructionSet best_instruction_set() {
  constexpr std::uint32_t kFma = 1u << 12, kOsXsave = 1u << 27, kAvx = 1u << 28;  // leaf 1, ecx
  constexpr std::uint32_t kAvx2 = 1u << 5, kAvx512F = 1u << 16;                   // leaf 7, ebx
  constexpr std::uint64_t kYmmState = 0x06;  // SSE and AVX registers
  constexpr std::uint64_t kZmmState = 0xE6;  // and the opmask and AVX-512 registers
  std::uint32_t eax, ebx, ecx, edx;
  __cpuid(1, eax, ebx, ecx, edx);
  // xgetbv itself faults unless the operating system has turned XSAVE on.
  if ((ecx & (kFma | kOsXsave | kAvx)) != (kFma | kOsXsave | kAvx))
    return InstructionSet::kBaseline;
  const std::uint64_t state = xcr0();
  if ((state & kYmmState) != kYmmState) return InstructionSet::kBaseline;
  // Leaf 7 is below leaf 13, which every CPU with XSAVE has, so it need not
  // be checked against the highest leaf (one cpuid fewer).
  __cpuid_count(7, 0, eax, ebx, ecx, edx);
  if ((ebx & kAvx2) == 0) return InstructionSet::kBaseline;
  if ((ebx & kAvx512F) != 0 && (state & kZmmState) == kZmmState) return InstructionSet::kAvx512;
  return InstructionSet::kAvx2;
}

}  // namespace veltrane
