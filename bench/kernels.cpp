// The measurements behind the dispatcher's thresholds: the cost of one CPU
// detection, and each kernel of the table this CPU has, called directly, in
// ns per output by data kind, period and count of outputs.
//
//   build/bench/bench/veltrane_kernel_bench --benchmark_filter=...
#include "kernels/kernels.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "cpu.h"
#include "data.h"

namespace {

void register_kernel_cases() {
  benchmark::RegisterBenchmark("detection", [](benchmark::State &state) {
    for (auto _ : state) benchmark::DoNotOptimize(veltrane::best_instruction_set());
  });
  constexpr std::int32_t kOutputs[] = {8, 16, 32, 64, 256, 1024, 4096, 32768};
  constexpr std::int32_t kKernelPeriods[] = {1,  2,  3,  4,  5,  6,  7,  8,   10,
                                             12, 14, 16, 18, 20, 24, 50, 200, 1000};
  for (const veltrane::kernels::KernelEntry &entry : veltrane::kernels::kKernels) {
    if (!veltrane::runs_here(entry)) continue;
    for (Distribution data : kData) {
      for (std::int32_t outputs : kOutputs) {
        for (std::int32_t period : kKernelPeriods) {
          const std::string name = std::string(entry.name) + "/" + name_of(data) + "/" +
                                   std::to_string(outputs) + "/" + std::to_string(period);
          benchmark::RegisterBenchmark(name.c_str(), [=](benchmark::State &state) {
            const std::int32_t size = outputs + period - 1;
            const std::vector<float> &input = series(data, size);
            std::vector<float> output(input.size());
            for (auto _ : state) {
              entry.kernel(input.data(), period, period - 1, size, output.data());
              benchmark::ClobberMemory();
            }
            // Inverted rate: seconds per output of 10^-9, that is ns per output.
            state.counters["ns_per_output"] = benchmark::Counter(
                static_cast<double>(outputs) * 1e-9,
                benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
          });
        }
      }
    }
  }
}

}  // namespace

int main(int argc, char **argv) {
  register_kernel_cases();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
}
