// The benchmark's cases against Veltrane.dll, loaded by name as a host loads
// it, for running under Wine: Debian has no Google Benchmark for mingw-w64,
// so this host times the same cases on the same data with the same plain
// definition itself, and prints them as Google Benchmark's JSON does (name
// and ns_per_output), for bench/tables.py.
//
//   wine veltrane_wine_bench.exe [MAX_SIZE] > wine.json    (default: every size)
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "data.h"
#include "plain.h"
#include "veltrane.h"

namespace {

using SeriesFunction = void(VELTRANE_CALL *)(const float *, std::int32_t, std::int32_t, float *);

// The best of several timed runs of at least 50 ms each, in ns per output.
double ns_per_output(SeriesFunction function, const std::vector<float> &input,
                     std::int32_t period) {
  using Clock = std::chrono::steady_clock;
  const auto size = static_cast<std::int32_t>(input.size());
  std::vector<float> output(input.size());
  double best = 1e300;
  for (int run = 0; run < 3; ++run) {
    std::int64_t calls = 0;
    const auto start = Clock::now();
    std::chrono::duration<double, std::nano> elapsed{};
    do {
      function(input.data(), period, size, output.data());
      ++calls;
      elapsed = Clock::now() - start;
    } while (elapsed.count() < 5e7);
    best = std::min(best, elapsed.count() / static_cast<double>(calls) / size);
  }
  return best;
}

}  // namespace

int main(int argc, char **argv) {
  const std::int32_t max_size = argc > 1 ? std::atoi(argv[1]) : INT32_MAX;
  HMODULE module = LoadLibraryA("Veltrane.dll");
  const auto library = module == nullptr
                           ? nullptr
                           : reinterpret_cast<SeriesFunction>(
                                 reinterpret_cast<void *>(GetProcAddress(module, "Veltrane")));
  if (library == nullptr) {
    std::fprintf(stderr, "cannot load Veltrane from Veltrane.dll\n");
    return 1;
  }
  std::printf("{\"context\": {\"host\": \"Veltrane.dll, 32-bit\"},\n \"benchmarks\": [");
  const char *separator = "\n";
  for_each_case([&](Distribution data, std::int32_t size, std::int32_t period) {
    if (size > max_size) return;
    const std::vector<float> &input = series(data, size);
    const struct {
      const char *name;
      SeriesFunction function;
    } runs[] = {{"plain", plain_definition}, {"veltrane", library}};
    for (const auto &run : runs) {
      std::printf("%s  {\"name\": \"%s/%s/%d/%d\", \"ns_per_output\": %.6g}", separator, run.name,
                  name_of(data), size, period, ns_per_output(run.function, input, period));
      std::fflush(stdout);
      separator = ",\n";
    }
  });
  std::printf("\n]}\n");
}
