#include "dispatch.h"

#include <cstdint>

#include "cpu.h"

namespace veltrane {
namespace {

using kernels::kernel_of;
using kernels::Method;

// Measured with bench/kernels.cpp on the 15-core AMD EPYC virtual machine of
// the README (one core, AVX-512), in ns per output, the least of 5 runs:
//
// One detection (best_instruction_set: cpuid leaves 1 and 7, xgetbv) costs
// 8.5-11 us here: cpuid traps to the hypervisor, about 4-5 us a leaf; xgetbv
// costs 14 ns. On bare hardware it is about a hundred times less.
//
// Summing windows anew, the per-window kernels take about 0.2 (p + 2) ns
// less per output with AVX-512 than with SSE2, at every period p from 2 to
// 1000 (SSE2 1.57, 2.95, 5.7, 52, 258 ns at p = 4, 10, 20, 200, 1000;
// AVX-512 0.36, 0.64, 0.9, 5.5, 26.7 ns; AVX2 saves about 0.15 (p + 2) ns).
// So window work is counted as outputs (p + 2), and detection pays from
// 9 us / 0.2 ns of it. Since then SSE2 keeps more sums in flight for windows
// of 128 and more, about 1.2x faster there (on an AVX2 machine), which would
// give 0.18 ns and 50000 at long periods: within the spread of detection's
// own cost.
constexpr std::int64_t window_work(std::int64_t outputs, std::int64_t period) {
  return outputs * (period + 2);
}
constexpr std::int64_t kDetectFromWindowWork = 45000;

// On data that slides, the AVX-512 kernels save about 0.7 ns per output
// over the SSE2 sliding path (1.2-1.3 against 0.54-0.57 ns at 4096 and 32768
// outputs), so detection pays from 9 us / 0.7 ns outputs.
constexpr std::int64_t kDetectFromSlidingOutputs = 13000;

// Where the sliding path beats summing each window anew, on data that
// slides (where it does not, it costs 5-10% more than the window kernel
// alone). Per output, summing anew costs about a + b p, sliding about c, and
// a sliding call also pays a fixed part F for its checks, and f = 1.4 ns a
// step for its first window, summed one element at a time. So it wins from
// period P = (c - a) / b on, once outputs (p - P) >= F / b, and from f / b
// outputs, which pay for the first window:
//   SSE2:    a + b p = 0.5 + 0.25 p, c = 1.45, F = 230 ns: P = 4, F / b = 920
//            (it wins at p = 5 from 1024 outputs, at 10 from 256, at 20 from
//            64, at 50 from 16, at 200 from 8: 46 against 61 ns).
//   AVX2:    0.21 + 0.082 p, c = 0.95, F = 90 ns: P = 9, F / b = 1100.
//   AVX-512: 0.29 + 0.033 p, c = 0.55, F = 70-110 ns: P = 8, F / b = 2200-3400
//            (at 4096 outputs 0.54 against 0.72 ns at p = 10; at 256 it loses
//            at p = 20, 1.22 against 0.86). Whole calls of 3 10^4 prices at
//            p = 10 take 0.83 ns per output with P = 8, 0.93 with P = 10.
struct SlidingFrom {
  std::int64_t period;   // P
  std::int64_t work;     // outputs (p - P) from which it wins
  std::int64_t outputs;  // f / b
};

constexpr SlidingFrom sliding_from(InstructionSet set) {
  switch (set) {
    case InstructionSet::kAvx512:
      return {8, 4096, 40};
    case InstructionSet::kAvx2:
      return {9, 1024, 16};
    case InstructionSet::kBaseline:
      break;
  }
  return {4, 1024, 8};
}

bool slides(InstructionSet set, std::int64_t period, std::int64_t outputs) {
  const SlidingFrom from = sliding_from(set);
  return period > from.period && outputs >= from.outputs &&
         outputs * (period - from.period) >= from.work;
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
  // outputs so far fell back (then the rest is likely to as well), once an
  // eighth of that is seen and the rest of the call could bring the whole.
  // On wide-ranged data at period 20 that is the first 256 outputs; a gap of
  // a few windows in data that slides stays below it.
  const bool mostly_falls_back = 2 * fallen_back_ >= to - first_;
  const bool worth_detecting = work >= kDetectFromWindowWork ||
                               (mostly_falls_back && 8 * work >= kDetectFromWindowWork &&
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
