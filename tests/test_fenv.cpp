// The call computes in the caller's floating-point environment and leaves it
// as it found it; with traps unmasked it raises nothing for windows that the
// definition answers without arithmetic faults.
#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <random>
#include <vector>

#include "bits.h"
#include "fpu.h"
#include "library.h"
#include "random_series.h"
#include "reference.h"
#include "rounding.h"

namespace {

class Rounding : public testing::TestWithParam<RoundingMode> {};

TEST_P(Rounding, MatchesReference) {
  std::mt19937_64 rng(42);
  for (Distribution distribution : kAllDistributions) {
    for (std::int32_t size : {1, 9, 40}) {
      const std::vector<float> input =
          random_series(distribution, static_cast<std::size_t>(size), rng);
      for (std::int32_t period : {1, 2, 7, size}) {
        SCOPED_TRACE(testing::Message()
                     << name_of(distribution) << " size " << size << " period " << period);
        std::vector<float> actual, expected;
        with_rounding(GetParam().mode, [&] {
          actual = library(input, period);
          expected = reference(input, period);
        });
        ASSERT_EQ(bits_of(actual), bits_of(expected));
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, Rounding, testing::ValuesIn(kRoundingModes),
                         [](const testing::TestParamInfo<RoundingMode> &test) {
                           return std::string(test.param.name);
                         });

// Guards the test above against a mode that silently does not take effect.
TEST(Rounding, ModeChangesTheResult) {
  const std::vector<float> input = {1, 2, 3};  // -10/6 is inexact in both double and float
  std::vector<float> upward, downward;
  with_rounding(FE_UPWARD, [&] { upward = library(input, 3); });
  with_rounding(FE_DOWNWARD, [&] { downward = library(input, 3); });
  EXPECT_NE(bits_of(upward[2]), bits_of(downward[2]));
  // Upward takes the negative result toward zero; negating after the float
  // rounding, -(float)(W / S), would give 0xBFD55556.
  EXPECT_EQ(bits_of(upward[2]), 0xBFD55555u);
  EXPECT_EQ(bits_of(downward[2]), 0xBFD55556u);
}

// The control state a call must leave alone: rounding, exception masks and,
// on x86, the rest of MXCSR's control bits and the x87 control word.
struct ControlState {
  int rounding = std::fegetround();
#ifdef VELTRANE_TESTS_X86
  unsigned mxcsr_controls = mxcsr() & ~0x3Fu;  // the low six bits are sticky flags
  std::uint16_t x87_control = x87_control_word();
#endif
  bool operator==(const ControlState &) const = default;
};

TEST(Environment, CallLeavesControlStateAsFound) {
  std::mt19937_64 rng(3);
  const std::vector<float> input = random_series(Distribution::kPrices, 64, rng);
  for (const RoundingMode &mode : kRoundingModes) {
    with_rounding(mode.mode, [&] {
      const ControlState before;
      library(input, 5);
      library(input, 0);
      EXPECT_TRUE(before == ControlState{}) << mode.name;
    });
  }
}

// A result can be subnormal though no input is; only an operation on a
// subnormal operand raises x86's denormal-operand flag, so the call raises
// exactly the definition's flags, that one included. A window computed alone
// (size 3) and windows computed together in vectors give the same.
TEST(Environment, SubnormalResultsRaiseTheDefinitionsFlags) {
  for (std::size_t size : {3u, 4u, 5u, 40u, 41u}) {
    const std::vector<float> input = subnormal_result_series(size);
    for (const RoundingMode &mode : kRoundingModes) {
      int actual_flags = 0, expected_flags = 0;
      std::vector<float> actual, expected;
      with_rounding(mode.mode, [&] {
        clear_status_flags();
        expected = reference(input, kSubnormalResultPeriod);
        expected_flags = status_flags();
        clear_status_flags();
        actual = library(input, kSubnormalResultPeriod);
        actual_flags = status_flags();
      });
      ASSERT_EQ(std::fpclassify(expected.back()), FP_SUBNORMAL);
      EXPECT_EQ(bits_of(actual), bits_of(expected)) << mode.name << " size " << size;
      EXPECT_EQ(actual_flags, expected_flags) << mode.name << " size " << size;
    }
  }
}

#ifdef VELTRANE_TESTS_X86
// Hosts may run the x87 unit at any precision; the library computes in SSE2
// on every x86 build, so its results do not depend on it.
TEST(Environment, ResultsIgnoreTheX87Precision) {
  std::mt19937_64 rng(17);
  const std::uint16_t initial = x87_control_word();
  for (Distribution distribution : kAllDistributions) {
    const std::vector<float> input = random_series(distribution, 200, rng);
    for (std::int32_t period : {1, 3, 14, 200}) {
      const std::vector<float> expected = reference(input, period);
      for (std::uint16_t precision : {kX87Single, kX87Double, kX87Extended}) {
        set_x87_control_word(static_cast<std::uint16_t>((initial & ~kX87Precision) | precision));
        const std::vector<float> actual = library(input, period);
        set_x87_control_word(initial);
        EXPECT_EQ(bits_of(actual), bits_of(expected))
            << name_of(distribution) << " period " << period << " precision " << precision;
      }
    }
  }
}
#endif

// Traps are enabled only in a child process, so a trap there fails this
// test alone and the parent's environment stays untouched.
TEST(EnvironmentDeathTest, ZeroAndNaNSumsRaiseNoTrap) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const std::vector<float> input = {1, -1, 0.0f, -0.0f, nan, 2, -2, nan, nan, 3};
  EXPECT_EXIT(
      {
        trap_divide_by_zero_and_invalid();
        bool as_defined = true;
        for (std::int32_t period : {1, 2, 3, 10, 0, 11}) {
          as_defined =
              as_defined && bits_of(library(input, period)) == bits_of(reference(input, period));
        }
        std::exit(as_defined ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

#ifdef VELTRANE_TESTS_X86
// Some hosts unmask the denormal-operand exception: then a subnormal result
// from normal inputs must not trap, whether its window is computed alone or
// in a vector.
TEST(EnvironmentDeathTest, SubnormalResultsRaiseNoDenormalTrap) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        trap_denormal_operand();
        bool as_defined = true;
        for (std::size_t size : {3u, 4u, 40u}) {
          const std::vector<float> input = subnormal_result_series(size);
          as_defined = as_defined && bits_of(library(input, kSubnormalResultPeriod)) ==
                                         bits_of(reference(input, kSubnormalResultPeriod));
        }
        std::exit(as_defined ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}
#endif

}  // namespace
