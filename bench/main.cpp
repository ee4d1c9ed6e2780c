// The benchmark against the library linked into this program.
#include <benchmark/benchmark.h>

#include "sweep.h"

int main(int argc, char **argv) {
  register_sweep();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
}
