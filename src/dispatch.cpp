#include "dispatch.h"

#include <cpuid.h>

#include <cstdint>

namespace veltrane {
namespace {

using kernels::kernel_of;
using kernels::Method;

// Measured with bench/kernels.cpp on the 15-core AMD EPYC virtual machine of
// the README (one core, AVX-512), in ns per output:
//
// One detection (best_instruction_set: cpuid leaves 1 and 7, xgetbv) costs
// 9-11 us here: cpuid traps to the hypervisor, about 4-5 us a leaf; xgetbv
// costs 14 ns. On bare hardware it is about a hundred times less.
//
// Summing windows anew, the per-window kernels take about 0.21 (p + 4) ns
// less per output with AVX-512 than with SSE2, at every period p from 1 to
// 1000 (SSE2 1.3, 3.7, 6.1, 241 ns at p = 1, 10, 20, 1000; AVX-512 0.19,
// 0.67, 1.0, 27.4 ns; AVX2 saves about 0.15 (p + 4) ns). So window work is
// counted as outputs (p + 4), and detection pays from 10 us / 0.215 ns of it.
constexpr std::int64_t window_work(std::int64_t outputs, std::int64_t period) {
  return outputs * (period + 4);
}
constexpr std::int64_t kDetectFromWindowWork = 46500;

// On data that slides, the AVX-512 sliding path saves about 0.95 ns per
// output over the SSE2 one (1.8 against 0.85 ns at 4096 outputs, more at
// fewer), so detection pays from 10 us / 0.95 ns outputs.
constexpr std::int64_t kDetectFromSlidingOutputs = 10500;

// Where the sliding path beats summing each window anew, at least on data
// that slides: from this period, and from this many window steps (outputs
// times period), which pay for its first full window and its checks. On data
// that does not slide it costs 5-10% more than the window kernel alone.
//   SSE2:    from p = 5 at 256 outputs and more (1.9-2.3 against 2.2-2.8 ns at
//            p = 4-5), from p = 10 at 64 (3.6 against 3.8 ns), from p = 24-50
//            at 32 (9.8 against 9.8, 6.8 against 16.8 ns), from p = 50 at 16
//            (7.4 against 22 ns), from p = 200 at 8 (46 against 61 ns).
//   AVX2:    about 1.1 ns from p = 1 on, the window kernel 1.06 at p = 8, 1.25
//            at p = 10 (4096 outputs); at 256 outputs 1.3 against 1.25-1.35
//            at p = 10-12.
//   AVX-512: about 0.8-1.06 ns, the window kernel 0.88-1.09 at p = 14-16 and
//            0.9-1.04 at p = 20 (4096 outputs); at 256 outputs it wins only
//            past p = 24 (1.3 against 1.03 ns), and at p = 50 (1.8 against 2.1).
struct SlidingFrom {
  std::int32_t period;
  std::int64_t steps;
};

constexpr SlidingFrom sliding_from(InstructionSet set) {
  switch (set) {
    case InstructionSet::kAvx512:
      return {20, std::int64_t{1} << 14};
    case InstructionSet::kAvx2:
      return {10, std::int64_t{1} << 12};
    case InstructionSet::kBaseline:
      break;
  }
  return {5, std::int64_t{1} << 10};
}

// Fewer outputs than this do not pay for the first window at any period.
constexpr std::int64_t kSlidingFromOutputs = 8;

bool slides(InstructionSet set, std::int64_t period, std::int64_t outputs) {
  const SlidingFrom from = sliding_from(set);
  return period >= from.period && outputs >= kSlidingFromOutputs && outputs * period >= from.steps;
}

kernels::Kernel kernel_for(InstructionSet set, bool sliding) {
  switch (set) {
    case InstructionSet::kAvx512:
      return sliding ? kernel_of(InstructionSet::kAvx512, Method::kSliding)
                     : kernel_of(InstructionSet::kAvx512, Method::kWindow);
    case InstructionSet::kAvx2:
      return sliding ? kernel_of(InstructionSet::kAvx2, Method::kSliding)
                     : kernel_of(InstructionSet::kAvx2, Method::kWindow);
    case InstructionSet::kBaseline:
      break;
  }
  return sliding ? kernel_of(InstructionSet::kBaseline, Method::kSliding)
                 : kernel_of(InstructionSet::kBaseline, Method::kWindow);
}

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

kernels::Kernel choose_kernel(std::int32_t period, std::int32_t first, std::int32_t size) {
  const std::int64_t outputs = std::int64_t{size} - first;
  // The baseline's choice, unless the work is large enough for detection to
  // pay. A sliding call that falls back to much window work detects later
  // (FallbackWindowKernel).
  const bool worth_detecting = slides(InstructionSet::kBaseline, period, outputs)
                                   ? outputs >= kDetectFromSlidingOutputs
                                   : window_work(outputs, period) >= kDetectFromWindowWork;
  const InstructionSet set = worth_detecting ? best_instruction_set() : InstructionSet::kBaseline;
  return kernel_for(set, slides(set, period, outputs));
}

kernels::Kernel FallbackWindowKernel::for_outputs(std::int64_t from, std::int64_t to) {
  if (chosen_ != nullptr) return chosen_;
  fallen_back_ += to - from;
  const std::int64_t work = window_work(fallen_back_, period_);
  // Detect once the window work seen would pay for it alone, or once an
  // eighth of that is seen while most of the outputs so far fell back: then
  // the rest of the call is expected to fall back as well.
  const bool mostly_falls_back = 2 * fallen_back_ >= to - first_;
  const bool worth_detecting = work >= kDetectFromWindowWork ||
                               (mostly_falls_back && 8 * work >= kDetectFromWindowWork &&
                                work + window_work(end_ - to, period_) >= kDetectFromWindowWork);
  if (!worth_detecting) return kernel_of(InstructionSet::kBaseline, Method::kWindow);
  chosen_ = kernel_for(best_instruction_set(), false);
  return chosen_;
}

}  // namespace veltrane
