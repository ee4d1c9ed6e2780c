// The benchmark's cases and their data, shared by the Google Benchmark
// program and the Windows host that times the DLL under Wine.
#pragma once

#include <cstdint>
#include <vector>

#include "../tests/series.h"

inline constexpr std::int32_t kSizes[] = {16, 64, 1000, 100000, 10000000};
inline constexpr std::int32_t kPeriods[] = {1, 4, 10, 14, 20, 50, 200, 1000};
inline constexpr Distribution kData[] = {Distribution::kPrices, Distribution::kWideExponents};

// The series of one data kind and size, made once and kept.
const std::vector<float> &series(Distribution data, std::int32_t size);
