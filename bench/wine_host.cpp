// The benchmark's cases against Veltrane.dll, loaded by name as a host loads
// it, for running under Wine: Debian has no Google Benchmark for mingw-w64,
// so this host times the same cases on the same data with the same plain
// definition (the tests' own) itself, both by the same clock, and prints them
// as Google Benchmark's JSON does (name, real_time of one call in ns), for
// bench/tables.py.
//
//   wine veltrane_wine_bench.exe [MAX_SIZE] > wine.json
//
// MAX_SIZE: the cases of at most that many elements (default: every size).
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "../tests/reference.h"
#include "data.h"
#include "veltrane.h"

namespace {

using SeriesFunction = void(VELTRANE_CALL *)(const float *, std::int32_t, std::int32_t, float *);

// The best of several timed runs of at least 50 ms each, in ns per call.
double ns_per_call(SeriesFunction function, const std::vector<float> &input,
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
    best = std::min(best, elapsed.count() / static_cast<double>(calls));
  }
  return best;
}

}  // namespace

int main(int argc, char **argv) {
  long max_size = INT32_MAX;
  if (argc > 1) {
    char *end = nullptr;
    errno = 0;
    max_size = std::strtol(argv[1], &end, 10);
    if (argc > 2 || end == argv[1] || *end != '\0' || errno != 0 || max_size < 1) {
      std::fprintf(stderr,
                   "usage: veltrane_wine_bench.exe [MAX_SIZE]\n"
                   "MAX_SIZE, the largest size of series to time, is a whole number from 1\n");
      return 2;
    }
  }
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
    } runs[] = {{"plain", reference_walk}, {"veltrane", library}};
    for (const auto &run : runs) {
      std::printf("%s  {\"name\": \"%s/%s/%d/%d\", \"run_type\": \"iteration\", "
                  "\"real_time\": %.6g, \"time_unit\": \"ns\"}",
                  separator, run.name, name_of(data), size, period,
                  ns_per_call(run.function, input, period));
      std::fflush(stdout);
      separator = ",\n";
    }
  });
  std::printf("\n]}\n");
}
