// Streaming: a series computed a block at a time gives the very bits of one
// call over the whole series, wherever the blocks meet: inside the warm-up,
// at its end, past it, in blocks of one element.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <limits>
#include <random>
#include <span>
#include <vector>

#include "stream.h"
#include "veltrane.h"

namespace {

// Price-like values with zero-sum stretches, NaN and infinities among them.
std::vector<float> mixed_series(std::size_t size) {
  std::mt19937 random(12345);
  std::uniform_real_distribution<float> price(900, 1100);
  std::vector<float> series(size);
  for (std::size_t i = 0; i < size; ++i) series[i] = price(random);
  for (std::size_t i = 40; i + 6 < size; i += 97) {
    series[i] = 1;
    series[i + 1] = -1;  // a window of period 2 sums to zero here
    series[i + 3] = std::numeric_limits<float>::quiet_NaN();
    series[i + 5] = std::numeric_limits<float>::infinity();
  }
  return series;
}

std::vector<std::uint32_t> bits_of(std::span<const float> values) {
  std::vector<std::uint32_t> bits;
  for (const float value : values) bits.push_back(std::bit_cast<std::uint32_t>(value));
  return bits;
}

std::vector<std::uint32_t> whole_call(const std::vector<float> &series, std::int32_t period) {
  std::vector<float> output(series.size());
  Veltrane(series.data(), period, static_cast<std::int32_t>(series.size()), output.data());
  return bits_of(output);
}

// The outputs of `series` fed in blocks of the given sizes, in turn.
std::vector<std::uint32_t> streamed(const std::vector<float> &series, std::int32_t period,
                                    const std::vector<std::size_t> &blocks) {
  StreamedVeltrane stream(period);
  std::vector<std::uint32_t> bits;
  std::size_t at = 0;
  for (const std::size_t block : blocks) {
    const auto part = bits_of(stream.compute(std::span(series).subspan(at, block)));
    bits.insert(bits.end(), part.begin(), part.end());
    at += block;
  }
  EXPECT_EQ(at, series.size());
  return bits;
}

// Two blocks meeting at every element, for periods around and beyond the length.
TEST(Stream, TwoBlocksMeetingAnywhere) {
  const std::vector<float> series = mixed_series(300);
  for (const std::int32_t period : {-1, 0, 1, 2, 3, 16, 17, 64, 299, 300, 301, 100000}) {
    const auto expected = whole_call(series, period);
    for (std::size_t split = 0; split <= series.size(); ++split)
      ASSERT_EQ(streamed(series, period, {split, series.size() - split}), expected)
          << "period " << period << ", blocks meeting at " << split;
  }
}

// Blocks long enough for the sliding path and for the vector kernels, and
// blocks of one element, against one call.
TEST(Stream, ManyBlocksOfEverySize) {
  const std::vector<float> series = mixed_series(20000);
  std::mt19937 random(7);
  for (const std::int32_t period : {5, 99, 100, 101, 1000, 19999, 20000}) {
    const auto expected = whole_call(series, period);
    std::vector<std::size_t> ones(series.size(), 1);
    EXPECT_EQ(streamed(series, period, ones), expected) << "period " << period << ", blocks of 1";
    std::vector<std::size_t> blocks;
    for (std::size_t left = series.size(); left > 0;) {
      const std::size_t block =
          std::min(left, std::uniform_int_distribution<std::size_t>(0, 3000)(random));
      blocks.push_back(block);  // an empty block too, now and then
      left -= block;
    }
    EXPECT_EQ(streamed(series, period, blocks), expected) << "period " << period;
  }
}

}  // namespace
