#include "dispatch.h"

#include <cstdint>

#include "cpu.h"

namespace veltrane {
namespace {

using kernels::kernel_of;
using kernels::Method;

// Measured with bench/kernels.cpp on the 15-core AMD EPYC virtual machine of
// the README (AVX-512), pinned to one core, in ns per output, the least of
// three runs on three cores:
//
// One detection (best_instruction_set: cpuid leaves 1 and 7, xgetbv) costs
// 9.3 to 12.2 us here, depending on the core: cpuid traps to the
// hypervisor. On bare hardware it is about a hundred times less.
//
// Summing windows anew, the per-window kernels take 0.21-0.23 (p + 2) ns
// less per output with AVX-512 than with SSE2 at every period p from 1 to
// 1000 (32768 outputs: SSE2 1.73, 3.28, 13.9, 47.9, 241 ns at p = 4, 10,
// 50, 200, 1000; AVX-512 0.37, 0.68, 2.12, 5.97, 28.4). So window work is
// counted as outputs (p + 2), and detection pays from about 11 us / 0.22 ns
// of it, 42000 to 58000 by the spread of detection's cost.
constexpr std::int64_t window_work(std::int64_t outputs, std::int64_t period) {
  return outputs * (period + 2);
}
constexpr std::int64_t kDetectFromWindowWork = 45000;

// On data that slides, the AVX-512 segments save 0.33 ns per output over
// the SSE2 ones (0.35-0.37 against 0.68-0.72 at 32768 outputs, periods 2 to
// 200), so detection pays from 11 us / 0.33 ns outputs; there a whole call
// costs the same either way, so calls of neighbouring sizes do too. (With
// AVX2, 0.48, it would pay from 50000.)
constexpr std::int64_t kDetectFromSlidingOutputs = 32768;

// Where the sliding path beats summing each window anew, on data that
// slides. Summing anew costs about a + b p per output; sliding costs c per
// output, once the call has paid for its first window and the check of it:
// so it wins once outputs (p - P) >= W, with W the best fit over calls of 8
// to 32768 outputs at periods P + 1 to 1000 (no call more than 1.17x, 1.31x
// and 1.1x slower than the better of the two):
//   SSE2:    c = 0.68-0.77 from 1024 outputs, a + b p = 0.9 + 0.24 p:
//            P = 4, W = 192 (8 outputs slide from period 28, 0.5 of the
//            time at period 200; 64 outputs from period 7).
//   AVX2:    c = 0.48-0.58, 0.2 + 0.08 p: P = 8, W = 768.
//   AVX-512: c = 0.35-0.5, 0.16 + 0.028 p: P = 8, W = 1536.
// On prices shorter windows slide faster too (SSE2 0.7 against 1.12-1.73
// at periods 2 to 4, AVX-512 0.37 against 0.52-0.57 at 7 and 8), but not on
// wide-ranged data: there many of their first windows pass the check and
// the stretches after them end within a few outputs, so that calls took
// 5-15% longer (at periods 1 and 2, 6 to 17 ns per output instead of 1).
struct SlidingFrom {
  std::int64_t period;  // P
  std::int64_t work;    // W
};

constexpr SlidingFrom sliding_from(InstructionSet set) {
  switch (set) {
    case InstructionSet::kAvx512:
      return {8, 1536};
    case InstructionSet::kAvx2:
      return {8, 768};
    case InstructionSet::kBaseline:
      break;
  }
  return {4, 192};
}

bool slides(InstructionSet set, std::int64_t period, std::int64_t outputs) {
  const SlidingFrom from = sliding_from(set);
  return period > from.period && outputs * (period - from.period) >= from.work;
}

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

// The table is read while compiling (kernel_of is consteval), so each set
// is a constant here.
template <InstructionSet set>
kernels::Kernel kernel_of_set(bool sliding) {
  return sliding ? kernel_of(set, Method::kSliding) : kernel_of(set, Method::kWindow);
}

kernels::Kernel kernel_for(InstructionSet set, bool sliding) {
  switch (set) {
    case InstructionSet::kAvx512:
      return kernel_of_set<InstructionSet::kAvx512>(sliding);
    case InstructionSet::kAvx2:
      return kernel_of_set<InstructionSet::kAvx2>(sliding);
    case InstructionSet::kBaseline:
      break;
  }
  return sliding ? sliding_detecting_late : kernel_of(InstructionSet::kBaseline, Method::kWindow);
}

kernels::Kernel FallbackWindowKernel::for_outputs(std::int64_t from, std::int64_t to) {
  if (chosen_ != nullptr) return chosen_;
  fallen_back_ += to - from;
  const std::int64_t work = window_work(fallen_back_, period_);
  // Detect once the window work seen would pay for it alone; or, while most
  // outputs so far fell back (then the rest is likely to as well), once a
  // 32nd of that is seen and the rest of the call could bring the whole.
  // On wide-ranged data that is the first 256 outputs from period 4 on, the
  // first 512 at periods 2 and 3 (an eighth made calls of 2 10^4 to 3 10^4
  // wide-ranged elements 5-15% slower at periods 3 to 8); a gap of a few
  // windows in data that slides stays below it up to period 50 or so.
  const bool mostly_falls_back = 2 * fallen_back_ >= to - first_;
  const bool worth_detecting = work >= kDetectFromWindowWork ||
                               (mostly_falls_back && 32 * work >= kDetectFromWindowWork &&
                                work + window_work(end_ - to, period_) >= kDetectFromWindowWork);
  if (!worth_detecting) return kernel_of(InstructionSet::kBaseline, Method::kWindow);
  chosen_ = kernel_for(best_instruction_set(), false);
  return chosen_;
}

}  // namespace

void sliding_detecting_late(const float *input, std::int32_t period, std::int32_t first,
                            std::int32_t size, float *output) {
  FallbackWindowKernel fallback(period, first, size);
  kernels::sse2::sliding(input, period, first, size, output,
                         kernels::WindowChoice([&](std::int64_t from, std::int64_t to) {
                           return fallback.for_outputs(from, to);
                         }));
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
}  // namespace veltrane
