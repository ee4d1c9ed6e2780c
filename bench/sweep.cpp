#include "sweep.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "data.h"
#include "plain.h"
#include "veltrane.h"

namespace {

// The plain definition's time per output, by case, for the speed-up of the
// library's run that follows it.
std::map<std::tuple<Distribution, std::int32_t, std::int32_t>, double> plain_ns_per_output;

// Runs `call` as the benchmark's body and reports ns per output; returns it.
template <typename Call>
double time_outputs(benchmark::State &state, std::int32_t size, Call call) {
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    call();
    benchmark::ClobberMemory();
  }
  const std::chrono::duration<double, std::nano> elapsed = std::chrono::steady_clock::now() - start;
  const double ns = elapsed.count() / static_cast<double>(state.iterations()) / size;
  state.counters["ns_per_output"] = ns;
  state.SetItemsProcessed(state.iterations() * size);
  return ns;
}

}  // namespace

void register_sweep() {
  // The memory floor: every element read and written once.
  for (std::int32_t size : kSizes) {
    benchmark::RegisterBenchmark(
        ("read_write/" + std::to_string(size)).c_str(), [size](benchmark::State &state) {
          const std::vector<float> &input = series(Distribution::kPrices, size);
          std::vector<float> output(input.size());
          time_outputs(state, size, [&] {
            const float *from = input.data();
            float *to = output.data();
            for (std::int32_t i = 0; i < size; ++i) to[i] = from[i];
          });
        });
  }
  for_each_case([](Distribution data, std::int32_t size, std::int32_t period) {
    const auto key = std::make_tuple(data, size, period);
    const std::string name =
        std::string(name_of(data)) + "/" + std::to_string(size) + "/" + std::to_string(period);
    benchmark::RegisterBenchmark(("plain/" + name).c_str(), [=](benchmark::State &state) {
      const std::vector<float> &input = series(data, size);
      std::vector<float> output(input.size());
      plain_ns_per_output[key] = time_outputs(
          state, size, [&] { plain_definition(input.data(), period, size, output.data()); });
    });
    benchmark::RegisterBenchmark(("veltrane/" + name).c_str(), [=](benchmark::State &state) {
      const std::vector<float> &input = series(data, size);
      std::vector<float> output(input.size());
      const double ns =
          time_outputs(state, size, [&] { Veltrane(input.data(), period, size, output.data()); });
      state.counters["speedup"] = plain_ns_per_output[key] / ns;
    });
  });
}
