// The sweep (its sizes, periods and kinds of data) and its series, shared by
// the Google Benchmark program and the Windows host that times the DLL under Wine.
#pragma once

#include <cstdint>
#include <vector>

#include "random_series.h"

// The sweep: the sizes hosts call with, from a few bars to long histories.
inline constexpr std::int32_t kSizes[] = {100, 1000, 3000, 10000, 30000, 100000, 1000000, 10000000};
// With 1, the shortest window, and 14, where SSE2 and AVX-512 slide and AVX2 sums anew.
inline constexpr std::int32_t kPeriods[] = {1, 4, 10, 14, 20, 50, 200, 1000};
inline constexpr Distribution kData[] = {Distribution::kPrices, Distribution::kWideExponents};

// Small calls, which must never be slower than the plain definition.
inline constexpr std::int32_t kSmallSizes[] = {16, 64};
inline constexpr std::int32_t kSmallPeriods[] = {1, 4, 10, 14, 20, 50, 200, 1000};

// Calls case(data, size, period) for the sweep, then for the small calls.
// Sweep cases with a single output or none are left out.
template <class Case>
void for_each_case(Case &&visit) {
  for (std::int32_t size : kSizes)
    for (Distribution data : kData)
      for (std::int32_t period : kPeriods)
        if (period < size) visit(data, size, period);
  for (std::int32_t size : kSmallSizes)
    for (Distribution data : kData)
      for (std::int32_t period : kSmallPeriods) visit(data, size, period);
}

// The series of one data kind and size, made once and kept.
const std::vector<float> &series(Distribution data, std::int32_t size);
