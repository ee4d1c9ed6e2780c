// Random series compared bit for bit with the reference, in every layout a
// caller may use: a separate output, in place, and output overlapping input.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "bits.h"
#include "library.h"
#include "random_series.h"
#include "reference.h"
#include "veltrane.h"

namespace {

constexpr std::int32_t kMaxSize = 70;

// Input and output in one buffer, the output `offset` elements after the
// input's start (before it when negative), with a canary element at either
// end of the buffer.
struct SharedBuffer {
  SharedBuffer(const std::vector<float> &input, std::ptrdiff_t offset)
      : input_at(1 + std::max<std::ptrdiff_t>(0, -offset)),
        output_at(input_at + offset),
        elements(static_cast<std::size_t>(input_at) + input.size() +
                     static_cast<std::size_t>(std::max<std::ptrdiff_t>(0, offset)) + 1,
                 kCanary) {
    std::copy(input.begin(), input.end(), elements.begin() + input_at);
  }
  const float *input() const { return elements.data() + input_at; }
  float *output() { return elements.data() + output_at; }

  std::ptrdiff_t input_at;
  std::ptrdiff_t output_at;
  std::vector<float> elements;
};

// The whole buffer after the library's call: anything written outside the
// output shows up as a difference too.
std::vector<float> library_buffer(const std::vector<float> &input, std::int32_t period,
                                  std::ptrdiff_t offset) {
  SharedBuffer buffer(input, offset);
  Veltrane(buffer.input(), period, static_cast<std::int32_t>(input.size()), buffer.output());
  return buffer.elements;
}

// An output at or after the input's start gets what a separate output would;
// one before it gets the forward walk, later windows reading earlier results.
std::vector<float> expected_buffer(const std::vector<float> &input, std::int32_t period,
                                   std::ptrdiff_t offset) {
  SharedBuffer buffer(input, offset);
  if (offset < 0) {
    reference_walk(buffer.input(), period, static_cast<std::int32_t>(input.size()),
                   buffer.output());
  } else {
    const std::vector<float> separate = reference(input, period);
    std::copy(separate.begin(), separate.end(), buffer.output());
  }
  return buffer.elements;
}

struct Layout {
  const char *name;
  bool separate;
  std::ptrdiff_t offset;  // of the output from the input, when they share a buffer
};

void PrintTo(const Layout &layout, std::ostream *os) { *os << layout.name; }

constexpr Layout kLayouts[] = {
    {"separate_output", true, 0},           {"in_place", false, 0},
    {"output_at_input_plus_1", false, 1},   {"output_at_input_plus_3", false, 3},
    {"output_at_input_minus_1", false, -1}, {"output_at_input_minus_3", false, -3},
};

class Differential : public testing::TestWithParam<Layout> {};

TEST_P(Differential, BitForBit) {
  const Layout &layout = GetParam();
  std::mt19937_64 rng(20261224);
  for (Distribution distribution : kAllDistributions) {
    for (std::int32_t size = 0; size <= kMaxSize; ++size) {
      const std::vector<float> input =
          random_series(distribution, static_cast<std::size_t>(size), rng);
      for (std::int32_t period : periods_for(size, rng)) {
        SCOPED_TRACE(testing::Message()
                     << name_of(distribution) << " size " << size << " period " << period);
        if (layout.separate) {
          ASSERT_EQ(bits_of(library(input, period)), bits_of(reference(input, period)));
        } else {
          ASSERT_EQ(bits_of(library_buffer(input, period, layout.offset)),
                    bits_of(expected_buffer(input, period, layout.offset)));
        }
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Layouts, Differential, testing::ValuesIn(kLayouts),
                         [](const testing::TestParamInfo<Layout> &test) {
                           return std::string(test.param.name);
                         });

// Calls large enough for the dispatcher to ask the CPU for its best kernels,
// per-window and sliding, with specials breaking up the sliding stretches.
TEST(Differential, LargeCallsMatchReferenceBitForBit) {
  std::mt19937_64 rng(99);
  for (Distribution distribution : {Distribution::kPrices, Distribution::kSpecials}) {
    const std::vector<float> input = random_series(distribution, 1 << 16, rng);
    for (std::int32_t period : {10, 50}) {
      SCOPED_TRACE(testing::Message() << name_of(distribution) << " period " << period);
      ASSERT_EQ(bits_of(library(input, period)), bits_of(reference(input, period)));
    }
  }
}

}  // namespace
