// Random series compared bit for bit with the reference, in every layout a
// caller may use: a separate output, in place, and output overlapping input
// a few elements later.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "bits.h"
#include "reference.h"
#include "series.h"
#include "veltrane.h"

namespace {

constexpr std::int32_t kMaxSize = 70;

// Runs Veltrane with output placed `offset` elements after the start of
// input in one buffer; offset -1 means a separate output array.
std::vector<float> run(const std::vector<float> &input, std::int32_t period, std::ptrdiff_t offset) {
  const auto size = static_cast<std::int32_t>(input.size());
  if (offset < 0) {
    std::vector<float> output(input.size(), float_of(0xDEADBEEF));
    Veltrane(input.data(), period, size, output.data());
    return output;
  }
  std::vector<float> buffer(input.size() + static_cast<std::size_t>(offset) + 1, float_of(0xDEADBEEF));
  std::copy(input.begin(), input.end(), buffer.begin());
  Veltrane(buffer.data(), period, size, buffer.data() + offset);
  return {buffer.begin() + offset, buffer.begin() + offset + size};
}

class Differential : public testing::TestWithParam<std::ptrdiff_t> {};

TEST_P(Differential, MatchesReferenceBitForBit) {
  std::mt19937_64 rng(20261224);
  for (Distribution distribution : kAllDistributions) {
    for (std::int32_t size = 0; size <= kMaxSize; ++size) {
      const std::vector<float> input = random_series(distribution, static_cast<std::size_t>(size), rng);
      for (std::int32_t period : periods_for(size, rng)) {
        SCOPED_TRACE(testing::Message() << name_of(distribution) << " size " << size << " period " << period);
        ASSERT_EQ(bits_of(run(input, period, GetParam())), bits_of(reference(input, period)));
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Layouts, Differential, testing::Values(-1, 0, 1, 3),
                         [](const testing::TestParamInfo<std::ptrdiff_t> &test) {
                           switch (test.param) {
                             case -1: return std::string("separate_output");
                             case 0: return std::string("in_place");
                             default: return "output_at_input_plus_" + std::to_string(test.param);
                           }
                         });

}  // namespace
