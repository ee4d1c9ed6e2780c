// The library's kernels on arbitrary bytes: each kernel of the table that
// this CPU runs, in turn, in the rounding mode the bytes pick, must give the
// bits of the tests' reference and write nothing before `first`.
//
// Bytes: the rounding mode and the kind of data (1), the period (2), where
// the outputs start (2), then the series.
#include <cfenv>
#include <cstdint>

#include "fuzz.h"
#include "kernel_runs.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  Bytes bytes(data, size);
  constexpr int kModes[] = {FE_TONEAREST, FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO};
  const auto kind = bytes.next<std::uint8_t>();
  const auto period_choice = bytes.next<std::uint16_t>();
  const auto first_choice = bytes.next<std::uint16_t>();
  const std::vector<float> input = floats_from(bytes.rest(), kind & 4);
  const auto count = static_cast<std::int32_t>(input.size());
  // A kernel takes 1 <= period and period - 1 <= first <= size.
  const std::int32_t period = 1 + period_choice % (count + 1);
  const std::int32_t first = period - 1 + first_choice % (count - period + 2);

  std::fesetround(kModes[kind & 3]);
  const std::vector<float> expected = expected_kernel_output(input, period, first);
  for (const KernelUnderTest &entry : kKernels) {
    if (!runs_here(entry)) continue;
    const std::vector<float> output = kernel_output(entry.kernel, input, period, first);
    require_same_bits(entry.name, output, expected);
  }
  std::fesetround(FE_TONEAREST);
  return 0;
}
