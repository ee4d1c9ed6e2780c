// The newest values alone, as a live caller gets them when an element
// arrives: one call on the last n + period - 1 elements gives the bits of the
// last n values of a call on the whole series.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "bits.h"
#include "library.h"
#include "random_series.h"
#include "veltrane.h"

namespace {

// The recipe of the header, for 1 <= period: the input pointer moved to
// size - n - period + 1 (or kept where the series is shorter than that).
std::vector<float> newest(const std::vector<float> &input, std::int32_t period, std::int32_t n) {
  const auto size = static_cast<std::int32_t>(input.size());
  const std::int32_t start = std::max(0, size - n - period + 1);
  std::vector<float> tail(static_cast<std::size_t>(size - start), kCanary);
  Veltrane(input.data() + start, period, size - start, tail.data());
  return {tail.end() - std::min(n, size), tail.end()};
}

TEST(Newest, EqualTheTailOfAWholeCall) {
  std::mt19937_64 rng(11);
  // 5000 elements reach the sliding path for the longer periods.
  for (const Distribution distribution : {Distribution::kPrices, Distribution::kSpecials}) {
    const std::vector<float> input = random_series(distribution, 5000, rng);
    for (const std::int32_t period : {1, 2, 10, 20, 50, 4999, 5000}) {
      const std::vector<float> whole = library(input, period);
      for (const std::int32_t n : {0, 1, period - 1, period, period + 1, 100, 4000, 5000}) {
        const auto kept = static_cast<std::ptrdiff_t>(std::min(n, 5000));
        EXPECT_EQ(bits_of(newest(input, period, n)),
                  bits_of(std::vector<float>(whole.end() - kept, whole.end())))
            << name_of(distribution) << " period " << period << " n " << n;
      }
    }
  }
}

}  // namespace
