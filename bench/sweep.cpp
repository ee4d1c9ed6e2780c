#include "sweep.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "../tests/reference.h"
#include "data.h"
#include "veltrane.h"

namespace {

// Runs `call` as the benchmark's body, timed by Google Benchmark itself: the
// time of one call is the case's time (bench/tables.py divides it by the size).
template <typename Call>
void time_calls(benchmark::State &state, std::int32_t size, Call call) {
  for (auto _ : state) {
    call();
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * size);
}

}  // namespace

void register_sweep() {
  // The memory floor: every element read and written once.
  for (std::int32_t size : kSizes) {
    benchmark::RegisterBenchmark(
        ("read_write/" + std::to_string(size)).c_str(), [size](benchmark::State &state) {
          const std::vector<float> &input = series(Distribution::kPrices, size);
          std::vector<float> output(input.size());
          time_calls(state, size, [&] {
            const float *from = input.data();
            float *to = output.data();
            for (std::int32_t i = 0; i < size; ++i) to[i] = from[i];
          });
        });
  }
  for_each_case([](Distribution data, std::int32_t size, std::int32_t period) {
    const std::string name =
        std::string(name_of(data)) + "/" + std::to_string(size) + "/" + std::to_string(period);
    // The tests' own plain definition, the yardstick of every result.
    benchmark::RegisterBenchmark(("plain/" + name).c_str(), [=](benchmark::State &state) {
      const std::vector<float> &input = series(data, size);
      std::vector<float> output(input.size());
      time_calls(state, size, [&] { reference_walk(input.data(), period, size, output.data()); });
    });
    benchmark::RegisterBenchmark(("veltrane/" + name).c_str(), [=](benchmark::State &state) {
      const std::vector<float> &input = series(data, size);
      std::vector<float> output(input.size());
      time_calls(state, size, [&] { Veltrane(input.data(), period, size, output.data()); });
    });
  });
}
