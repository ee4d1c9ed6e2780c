// The benchmark against the library linked into this program.
#include <benchmark/benchmark.h>

#include "cases.h"
#include "veltrane.h"

int main(int argc, char **argv) {
  register_cases(Veltrane);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
}
