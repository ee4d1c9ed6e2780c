// Random series for the differential tests and the benchmark, from
// distributions chosen to reach the interesting arithmetic: cancellation,
// zero sums, rounding at the store, overflow and subnormal results, and the
// special values.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "veltrane.h"

enum class Distribution {
  kPrices,         // a positive random walk in cents, like a close series
  kSmallIntegers,  // -3..3: many exact zero sums and exact quotients
  kWideExponents,  // any finite float, sign and exponent uniform
  kCancelling,     // values followed by their negation, so windows cancel exactly
  kSpecials,       // prices with NaN, infinities, zeros of both signs, the marker,
                   // subnormals and the largest float sprinkled in
};

inline constexpr Distribution kAllDistributions[] = {
    Distribution::kPrices, Distribution::kSmallIntegers, Distribution::kWideExponents,
    Distribution::kCancelling, Distribution::kSpecials};

inline const char *name_of(Distribution distribution) {
  switch (distribution) {
    case Distribution::kPrices:
      return "prices";
    case Distribution::kSmallIntegers:
      return "small_integers";
    case Distribution::kWideExponents:
      return "wide_exponents";
    case Distribution::kCancelling:
      return "cancelling";
    case Distribution::kSpecials:
      return "specials";
  }
  return "?";
}

inline float wide_exponent_value(std::mt19937_64 &rng) {
  const auto sign = static_cast<std::uint32_t>(rng() & 1u) << 31;
  const auto exponent = static_cast<std::uint32_t>(rng() % 255u) << 23;  // 0..254: finite
  const auto mantissa = static_cast<std::uint32_t>(rng()) & 0x7FFFFFu;
  return std::bit_cast<float>(sign | exponent | mantissa);
}

inline float special_value(std::mt19937_64 &rng) {
  static constexpr std::uint32_t kSpecials[] = {0x7FC00000,
                                                0xFFC00000,
                                                0x7F800000,
                                                0xFF800000,
                                                0x00000000,
                                                0x80000000,
                                                VELTRANE_NO_VALUE_BITS,
                                                0x7F7FFFFF,
                                                0xFF7FFFFF,
                                                0x00000001,
                                                0x807FFFFF,
                                                0x00800000};
  return std::bit_cast<float>(kSpecials[rng() % std::size(kSpecials)]);
}

inline std::vector<float> random_series(Distribution distribution, std::size_t size,
                                        std::mt19937_64 &rng) {
  std::vector<float> series(size);
  double price = 1000.0 + static_cast<double>(rng() % 100000) / 100.0;
  for (std::size_t i = 0; i < size; ++i) {
    price = std::fabs(price +
                      static_cast<double>(static_cast<std::int64_t>(rng() % 2001) - 1000) / 100.0);
    const auto price_value = static_cast<float>(price);
    switch (distribution) {
      case Distribution::kPrices:
        series[i] = price_value;
        break;
      case Distribution::kSmallIntegers:
        series[i] = static_cast<float>(static_cast<int>(rng() % 7) - 3);
        break;
      case Distribution::kWideExponents:
        series[i] = wide_exponent_value(rng);
        break;
      case Distribution::kCancelling:
        series[i] = (i % 2 == 1 && rng() % 4 != 0) ? -series[i - 1] : wide_exponent_value(rng);
        break;
      case Distribution::kSpecials:
        series[i] = rng() % 8 == 0 ? special_value(rng) : price_value;
        break;
    }
  }
  return series;
}

// Prices with elements [from, to) any finite float instead: a sliding kernel
// slides up to that stretch, sums the windows that reach into it anew, and
// slides again after it.
inline std::vector<float> prices_with_wide_stretch(std::size_t size, std::size_t from,
                                                   std::size_t to, std::mt19937_64 &rng) {
  std::vector<float> series = random_series(Distribution::kPrices, size, rng);
  for (std::size_t i = from; i < to && i < size; ++i) series[i] = wide_exponent_value(rng);
  return series;
}

// Window lengths worth trying for a series of this size: the edges of the
// contract, the extremes of int32, and a random one in range.
inline std::vector<std::int32_t> periods_for(std::int32_t size, std::mt19937_64 &rng) {
  constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
  constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
  std::vector<std::int32_t> periods = {1, 2, 3, 5, size - 1, size, size + 1, 0, -1, kMin, kMax};
  if (size > 0)
    periods.push_back(1 + static_cast<std::int32_t>(rng() % static_cast<std::uint64_t>(size)));
  return periods;
}

// A series of normal floats (size >= 3) whose windows of 3 alternate between
// the following and ordinary ones, the last window one of them. Newest first
// 2048, -1024, 2^-126: W = 2048 - 2048 + 3 * 2^-126 and S = 1024 + 2^-126, so
// the result, about -3 * 2^-136, is subnormal, though no input is.
inline constexpr std::int32_t kSubnormalResultPeriod = 3;
inline std::vector<float> subnormal_result_series(std::size_t size) {
  constexpr float kWindow[] = {0x1p-126f, -1024.0f, 2048.0f};  // oldest first
  std::vector<float> series(size);
  for (std::size_t j = 0; j < size; ++j) series[j] = kWindow[(j + 3 - size % 3) % 3];
  return series;
}
