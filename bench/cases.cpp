#include "cases.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "../tests/series.h"
#include "plain.h"

namespace {

constexpr std::int32_t kSizes[] = {16, 64, 1000, 100000, 10000000};
constexpr std::int32_t kPeriods[] = {1, 4, 10, 14, 20, 50, 200, 1000};
constexpr Distribution kData[] = {Distribution::kPrices, Distribution::kWideExponents};

// Closes in cents, moving up to 1% a day and drawn back towards 1000: unlike
// the tests' walk, which may wander down to cents and below, it keeps the
// level of a real price over any length of series.
std::vector<float> close_series(std::size_t size, std::mt19937_64 &rng) {
  std::vector<float> series(size);
  const double home = std::log(1000.0);
  double log_price = home;
  for (float &close : series) {
    const double move = static_cast<double>(static_cast<int>(rng() % 2001) - 1000) / 100000.0;
    log_price += move - (log_price - home) / 1000.0;
    close = static_cast<float>(std::round(std::exp(log_price) * 100.0) / 100.0);
  }
  return series;
}

const std::vector<float> &series(Distribution data, std::int32_t size) {
  static std::map<std::pair<Distribution, std::int32_t>, std::vector<float>> cache;
  auto &entry = cache[{data, size}];
  if (entry.empty()) {
    std::mt19937_64 rng(2024);
    const auto count = static_cast<std::size_t>(size);
    entry =
        data == Distribution::kPrices ? close_series(count, rng) : random_series(data, count, rng);
  }
  return entry;
}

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

void register_cases(SeriesFunction library) {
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
    for (Distribution data : kData) {
      for (std::int32_t period : kPeriods) {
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
          const double ns = time_outputs(
              state, size, [&] { library(input.data(), period, size, output.data()); });
          state.counters["speedup"] = plain_ns_per_output[key] / ns;
        });
      }
    }
  }
}
