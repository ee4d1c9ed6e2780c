// Where the per-window kernels fuse k * x into the weighted sum. A fused
// multiply-add rounds W + k * x once, the definition rounds k * x and then the
// sum: the two agree only where k * x is exact for every float x.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>

#include "kernels/per_window.h"

namespace {

using veltrane::kernels::baseline::for_each_chunk;
using veltrane::kernels::baseline::kLastFusedStep;

// k * x is exact while k times the widest significand of a float (24 bits)
// fits the 53 bits of a double's.
constexpr std::int64_t kWidestSignificand =
    (std::int64_t{1} << std::numeric_limits<float>::digits) - 1;
constexpr std::int64_t kLastExactPosition =
    ((std::int64_t{1} << std::numeric_limits<double>::digits) - 1) / kWidestSignificand;
static_assert(kLastFusedStep <= kLastExactPosition,
              "a fused step past the last position whose products are all exact");

// A vector with the fused multiply-add, to ask for_each_chunk alone.
struct Fusing {
  static constexpr bool kFusedMultiplyAdd = true;
};

// The chunks of a window reaching past the bound, their positions checked
// with an exact fused multiply-add against the float of the widest
// significand: the largest odd position of a chunk is its worst (an even one
// is an odd one times a power of two).
TEST(FusedSteps, OnlyWherePositionTimesAnyFloatIsExact) {
  const float widest = std::nextafter(2.0f, 0.0f);  // 2 - 2^-23: 24 bits set
  const auto exact = [&](std::int64_t k) {
    const double product = static_cast<double>(k) * static_cast<double>(widest);
    return std::fma(static_cast<double>(k), static_cast<double>(widest), -product) == 0.0;
  };
  ASSERT_TRUE(exact(kLastExactPosition));
  ASSERT_FALSE(exact(kLastExactPosition + 1));

  const std::int64_t period = (std::int64_t{1} << 29) + 3 * 128;
  std::int64_t next = 1, fused_up_to = 0;
  for_each_chunk<Fusing>(period, [&]<bool kFused>(std::int64_t k, std::int64_t steps,
                                                  std::bool_constant<kFused>) {
    ASSERT_EQ(k, next) << "the chunks cover the window in order";
    next = k + steps;
    const std::int64_t last = k + steps - 1;
    if (kFused) {
      ASSERT_TRUE(exact(last % 2 == 1 ? last : last - 1)) << "fused up to position " << last;
      fused_up_to = last;
    }
  });
  EXPECT_EQ(next, period + 1);
  // Below the bound every chunk fuses: unfused steps cost a rounding more.
  EXPECT_EQ(fused_up_to, kLastFusedStep);
}

}  // namespace
