// The benchmark's cases against Veltrane.dll, loaded by name as a host loads
// it, for running under Wine: Debian has no Google Benchmark for mingw-w64,
// so this host times the same cases on the same data with the same plain
// definition itself, and prints the README's table rows.
//
//   wine veltrane_wine_bench.exe [MAX_SIZE]     (default 100000)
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
  const std::int32_t max_size = argc > 1 ? std::atoi(argv[1]) : 100000;
  HMODULE module = LoadLibraryA("Veltrane.dll");
  const auto library = module == nullptr
                           ? nullptr
                           : reinterpret_cast<SeriesFunction>(
                                 reinterpret_cast<void *>(GetProcAddress(module, "Veltrane")));
  if (library == nullptr) {
    std::fprintf(stderr, "cannot load Veltrane from Veltrane.dll\n");
    return 1;
  }
  for (Distribution data : kData) {
    std::printf("\n%s: ns per output of Veltrane (speed-up over the plain definition)\n\n",
                name_of(data));
    std::vector<std::int32_t> sizes;
    for (std::int32_t size : kSizes)
      if (size >= 1000 && size <= max_size) sizes.push_back(size);
    std::printf("| period |");
    for (std::int32_t size : sizes) std::printf(" %d |", size);
    std::printf("\n|---:|");
    for (std::size_t column = 0; column < sizes.size(); ++column) std::printf("---:|");
    std::printf("\n");
    for (std::int32_t period : kPeriods) {
      std::printf("| %d |", period);
      for (std::int32_t size : sizes) {
        const std::vector<float> &input = series(data, size);
        const double plain = ns_per_output(plain_definition, input, period);
        const double fast = ns_per_output(library, input, period);
        std::printf(" %.3g (%.3gx) |", fast, plain / fast);
        std::fflush(stdout);
      }
      std::printf("\n");
    }
  }
}
