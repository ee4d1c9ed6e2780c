// Every kernel the CPU supports, called directly: the reference's bits and
// the reference's floating-point flags, in every rounding mode, on the named
// cases, on random series and on series built to break the sliding path.
#include <gtest/gtest.h>

#ifdef __linux__
#  include <setjmp.h>
#  include <signal.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "bits.h"
#include "cases.h"
#include "dispatch.h"
#include "fpu.h"
#include "kernel_runs.h"
#include "kernels/kernels.h"
#include "random_series.h"
#include "reference.h"
#include "rounding.h"

namespace {

// Each test runs one kernel of the table on the data its name says and
// compares the outputs with the reference bit for bit, and where it can, the
// status flags the two raise. Named briefly, so that ctest's lines stay short.
class Kernels : public testing::TestWithParam<KernelUnderTest> {
 protected:
  void SetUp() override {
    if (!runs_here(GetParam())) GTEST_SKIP() << GetParam().name << " needs what this CPU lacks";
  }

  // Compares the kernel with the reference under `mode`, flags included.
  void expect_as_reference(const std::vector<float> &input, std::int32_t period,
                           const RoundingMode &mode = kRoundingModes[0]) {
    const auto first = period - 1;
    std::vector<float> actual, expected;
    int actual_flags = 0, expected_flags = 0;
    with_rounding(mode.mode, [&] {
      clear_status_flags();
      expected = expected_kernel_output(input, period, first);
      expected_flags = status_flags();
      clear_status_flags();
      actual = kernel_output(GetParam().kernel, input, period, first);
      actual_flags = status_flags();
    });
    ASSERT_EQ(bits_of(actual), bits_of(expected)) << mode.name << " period " << period;
    ASSERT_EQ(actual_flags, expected_flags) << mode.name << " period " << period;
  }
};

TEST_P(Kernels, NamedCases) {
  for (const Case &c : named_cases()) {
    const auto size = static_cast<std::int32_t>(c.input.size());
    if (c.period < 1 || c.period > size) continue;  // no window: no kernel runs
    std::vector<std::uint32_t> expected = c.expected;
    std::fill_n(expected.begin(), c.period - 1, bits_of(kCanary));
    EXPECT_EQ(bits_of(kernel_output(GetParam().kernel, c.input, c.period, c.period - 1)), expected)
        << c.name;
  }
}

// Sizes on both sides of every vector, block and chunk boundary, periods
// from one to past a chunk (whose last chunk has each count of steps modulo
// eight), and a start after the first full window.
TEST_P(Kernels, RandomSeries) {
  std::mt19937_64 rng(5);
  for (Distribution distribution : kAllDistributions) {
    for (std::int32_t size : {1, 2, 7, 8, 9, 17, 31, 33, 63, 65, 127, 129, 300, 700}) {
      const std::vector<float> input =
          random_series(distribution, static_cast<std::size_t>(size), rng);
      std::vector<std::int32_t> periods = periods_for(size, rng);
      periods.insert(periods.end(), {16, 17, 129, 257});
      for (std::int32_t period = 250; period < 257; ++period) periods.push_back(period);
      for (std::int32_t period : periods) {
        if (period < 1 || period > size) continue;
        for (std::int32_t first : {period - 1, std::min(size, period + 4)}) {
          SCOPED_TRACE(testing::Message() << name_of(distribution) << " size " << size << " period "
                                          << period << " first " << first);
          ASSERT_EQ(bits_of(kernel_output(GetParam().kernel, input, period, first)),
                    bits_of(expected_kernel_output(input, period, first)));
        }
      }
    }
  }
}

TEST_P(Kernels, EveryRoundingMode) {
  std::mt19937_64 rng(8);
  for (Distribution distribution : kAllDistributions) {
    for (std::int32_t size : {40, 300}) {
      const std::vector<float> input =
          random_series(distribution, static_cast<std::size_t>(size), rng);
      for (std::int32_t period : {1, 3, 16, 40, 150, size}) {  // 150: widened windows
        if (period > size) continue;
        SCOPED_TRACE(name_of(distribution));
        for (const RoundingMode &mode : kRoundingModes) expect_as_reference(input, period, mode);
      }
    }
  }
}

// Values m 2^e with 24-bit significands near the largest, mostly in the top
// binade of `spread` binades from 2^lowest, some in the bottom one (subnormal
// when lowest is -149): the sums come as close as they can to the bound.
std::vector<float> spread_series(std::size_t size, int lowest, int spread, bool mixed_signs,
                                 std::mt19937_64 &rng) {
  std::vector<float> series(size);
  for (float &value : series) {
    const auto significand = static_cast<float>((rng() & 0x0FFFFF) | 0xF00000);
    const int exponent = rng() % 8 == 0 ? lowest : lowest + spread;
    value = std::ldexp(significand, exponent - 23);
    if (mixed_signs && rng() % 2 == 0) value = -value;
  }
  return series;
}

// The widest spread of binades over which windows of `period` slide exactly.
int widest_exact_spread(std::int32_t period) {
  const std::uint64_t product = std::uint64_t(period) * std::uint64_t(period + 1);
  int spread = 29;
  while (spread >= 0 && product > (std::uint64_t{1} << (29 - spread))) --spread;
  return spread;
}

// Largest magnitudes at and just past the widest spread that slides, small
// and large and subnormal values, one sign and both, every rounding mode.
TEST_P(Kernels, EdgeOfExactSliding) {
  std::mt19937_64 rng(13);
  for (std::int32_t period : {2, 16, 100, 1000, 4000}) {
    const int widest = widest_exact_spread(period);
    for (int spread : {0, widest, widest + 1}) {
      for (int lowest : {-149, -20, 90}) {
        for (bool mixed_signs : {false, true}) {
          const std::vector<float> input = spread_series(static_cast<std::size_t>(period) + 200,
                                                         lowest, spread, mixed_signs, rng);
          SCOPED_TRACE(testing::Message() << "spread " << spread << " from 2^" << lowest
                                          << (mixed_signs ? " both signs" : " one sign"));
          for (const RoundingMode &mode : kRoundingModes) expect_as_reference(input, period, mode);
        }
      }
    }
  }
}

// Windows whose weighted sum cancels to exactly zero while the plain sum does
// not: the zero's sign, and so the result's, depends on the rounding mode.
// Every third window of these repeating series is such a window.
TEST_P(Kernels, WeightedSumCancelling) {
  struct Repeating {
    std::int32_t period;
    float pattern[3];
  };
  // Period 3, window 1, 1, -1 (newest first): W = 1 + 2 - 3 = 0, S = 1. Period 9, window
  // (-4, 2, 1) thrice: W = -4 (1 + 4 + 7) + 2 (2 + 5 + 8) + (3 + 6 + 9) = 0, S = -3.
  for (const Repeating &series : {Repeating{3, {1, 1, -1}}, Repeating{9, {1, 2, -4}}}) {
    std::vector<float> input(400);
    for (std::size_t j = 0; j < input.size(); ++j) input[j] = series.pattern[j % 3];
    const std::vector<float> expected = reference(input, series.period);
    ASSERT_TRUE(std::any_of(expected.begin() + series.period - 1, expected.end(),
                            [](float value) { return value == 0; }));
    for (const RoundingMode &mode : kRoundingModes) expect_as_reference(input, series.period, mode);
  }
}

// Subnormal results from normal inputs, in a kernel's vectors and in its
// last outputs, the ones that do not fill a vector.
TEST_P(Kernels, SubnormalResults) {
  for (std::size_t size : {3u, 4u, 5u, 6u, 9u, 17u, 33u, 65u, 130u, 131u}) {
    SCOPED_TRACE(testing::Message() << "size " << size);
    for (const RoundingMode &mode : kRoundingModes)
      expect_as_reference(subnormal_result_series(size), kSubnormalResultPeriod, mode);
  }
}

// Stretches of prices longer than the pieces the sliding path takes at a time,
// broken inside a later piece, at its first element, and in the short last
// part, by values that make sliding inexact or meaningless. With period 1
// every quotient is exact, so no flag at all may come from the sums. A later
// piece slides before it is checked; windows of 2045, longer than any
// segments keep, take the short pieces.
TEST_P(Kernels, LongStretchBreakingLate) {
  constexpr std::size_t kPiece = veltrane::kernels::kSlidingPiece;
  constexpr std::size_t kSize = 2 * kPiece + 813;
  std::mt19937_64 rng(21);
  const std::vector<float> prices = random_series(Distribution::kPrices, kSize, rng);
  const float breakers[] = {std::numeric_limits<float>::infinity(),
                            std::numeric_limits<float>::quiet_NaN(),
                            std::numeric_limits<float>::signaling_NaN(),
                            3.0e38f,
                            1.0e30f,
                            1.0e-40f};
  for (std::int32_t period : {1, 50, 2045}) {
    const auto first_output = static_cast<std::size_t>(period - 1);
    for (std::size_t at : {first_output + kPiece, first_output + kPiece + 777, kSize - 3}) {
      for (float breaker : breakers) {
        std::vector<float> input = prices;
        input[at] = breaker;
        SCOPED_TRACE(testing::Message() << breaker << " at " << at);
        for (const RoundingMode &mode : kRoundingModes) expect_as_reference(input, period, mode);
      }
    }
  }
}

// Series whose windows stop sliding partway through, or start to, or both,
// with enough window work that a sliding kernel which began on the
// baseline's window kernel hands the rest to the best one this CPU has.
TEST_P(Kernels, SlidingStoppingAndStarting) {
  constexpr std::size_t kSize = 6000;
  std::mt19937_64 rng(55);
  struct Stretch {
    std::size_t from, to;  // of wide-ranged values among prices
  };
  for (const Stretch stretch : {Stretch{3000, kSize}, Stretch{0, 2500}, Stretch{1500, 4500},
                                Stretch{0, kSize}, Stretch{2000, 2030}}) {
    for (std::int32_t period : {5, 20, 200}) {
      const std::vector<float> input =
          prices_with_wide_stretch(kSize, stretch.from, stretch.to, rng);
      SCOPED_TRACE(testing::Message() << "wide from " << stretch.from << " to " << stretch.to);
      for (const RoundingMode &mode : kRoundingModes) expect_as_reference(input, period, mode);
    }
  }
}

// A series whose definition raises no flag at all, at any period: zeros,
// whose windows give the marker without a division, and two lone values,
// 1 and 2^60, never in one window, each of whose windows has an exact
// quotient. The second breaks the stretch in a later piece, one output after
// the first has left the window; sliding adds up the changes of S over
// neighbouring outputs, 2^60 - 1, which rounds. Any flag that work raises
// must be taken back.
TEST_P(Kernels, NoFlagBeyondTheDefinitions) {
  constexpr std::size_t kPiece = veltrane::kernels::kSlidingPiece;
  for (std::int32_t period : {16, 50, 200}) {
    const auto first_output = static_cast<std::size_t>(period - 1);
    const auto window = static_cast<std::size_t>(period);
    // At the start and inside a later piece, and in the short last one.
    for (std::size_t at : {first_output + kPiece - window, first_output + kPiece + 333,
                           first_output + 2 * kPiece + 100}) {
      std::vector<float> input(first_output + 2 * kPiece + 500, 0.0f);
      input[at] = 1.0f;
      input[at + window + 1] = 0x1p60f;  // enters one output after the 1 has left
      SCOPED_TRACE(testing::Message() << "period " << period << " lone values from " << at);
      for (const RoundingMode &mode : kRoundingModes) expect_as_reference(input, period, mode);
    }
  }
}

// A host that unmasks a trap gets the same bits and flags: the sliding path
// then checks each piece before it slides it, as a flag of speculative work
// could trap. Divide-by-zero traps, which neither the definition nor any
// kernel raises. The series break late, as above: prices by a value too
// large to slide with and by an infinity, and the zeros whose definition
// raises no flag by 2^60.
TEST_P(Kernels, TrapUnmasked) {
  constexpr std::size_t kPiece = veltrane::kernels::kSlidingPiece;
  constexpr std::int32_t kPeriod = 50;
  std::mt19937_64 rng(89);
  std::vector<float> prices = random_series(Distribution::kPrices, 2 * kPiece + 813, rng);
  prices[kPiece + 777] = 1.0e30f;
  prices[2 * kPiece + 100] = std::numeric_limits<float>::infinity();
  std::vector<float> flagless(2 * kPiece + 500, 0.0f);
  flagless[kPiece + 333] = 1.0f;
  flagless[kPiece + 333 + kPeriod + 1] = 0x1p60f;
  const MxcsrChanged trap(_MM_MASK_DIV_ZERO, 0);
  for (const RoundingMode &mode : kRoundingModes) {
    expect_as_reference(prices, kPeriod, mode);
    expect_as_reference(flagless, kPeriod, mode);
  }
}

// Ones with a run of zeros longer than a window: every input exact, but the
// windows inside the run sum to zero. Their marker comes without a
// division, so a zero divided by zero must not trap as invalid either: the
// segments, which divide every window's sums, must see the zeros before.
TEST_P(Kernels, ZeroSumsWithTrapsUnmasked) {
  constexpr std::int32_t kPeriod = 50;
  std::vector<float> input(20000, 1.0f);
  std::fill_n(input.begin() + 12345, 2 * kPeriod, 0.0f);
  const MxcsrChanged trap(_MM_MASK_DIV_ZERO | _MM_MASK_INVALID, 0);
  for (const RoundingMode &mode : kRoundingModes) expect_as_reference(input, kPeriod, mode);
}

// Long stretches of prices go in segments, one per lane, each lane starting
// from a window of its own, the outputs past the last segment slid on from
// its sums: outputs from a few windows to many, with every count of outputs
// left over past the segments modulo 64, and periods on both sides of the
// longest window whose inputs the segments keep (508 with AVX-512, 1020 with
// AVX2, 2044 with SSE2). To nearest the lanes carry -W, in the other modes W: each case runs
// to nearest and in one of the others in turn.
TEST_P(Kernels, SegmentsAndWhatIsLeftOver) {
  std::mt19937_64 rng(144);
  std::size_t turn = 0;
  for (std::int32_t period : {4, 5, 16, 61, 200, 508, 509, 1020, 1021, 2044, 2045}) {
    for (std::int32_t outputs : {2 * period + 32, 2 * period + 95, 4 * period + 127, 3001}) {
      const std::vector<float> input =
          random_series(Distribution::kPrices, static_cast<std::size_t>(outputs + period - 1), rng);
      SCOPED_TRACE(testing::Message() << "period " << period << " outputs " << outputs);
      expect_as_reference(input, period, kRoundingModes[0]);
      expect_as_reference(input, period, kRoundingModes[1 + turn++ % 3]);
      const std::int32_t first = period + 3;
      ASSERT_EQ(bits_of(kernel_output(GetParam().kernel, input, period, first)),
                bits_of(expected_kernel_output(input, period, first)));
    }
  }
}

// The segments' length depends on where the output lies against the input
// modulo 4096 bytes (no store of one segment may be just behind a load of
// another there): outputs at every such place, four bytes apart.
TEST_P(Kernels, WhereverTheOutputLies) {
  constexpr std::int32_t kPeriod = 50, kSize = 20000;
  std::mt19937_64 rng(233);
  const std::vector<float> input = random_series(Distribution::kPrices, kSize, rng);
  const std::vector<float> expected = expected_kernel_output(input, kPeriod, kPeriod - 1);
  std::vector<float> arena(kSize + 1024);
  for (std::size_t shift = 0; shift < 1024; shift += 7) {
    float *output = arena.data() + shift;
    std::fill_n(output, kSize, kCanary);
    GetParam().kernel(input.data(), kPeriod, kPeriod - 1, kSize, output);
    ASSERT_EQ(bits_of(std::vector<float>(output, output + kSize)), bits_of(expected))
        << "output " << shift << " floats into the arena";
  }
}

// A piece of prices checked as it slides in segments, broken inside one
// segment or another, in what is left over past them, in a later piece, or
// in the short first piece of a stretch (256 outputs) and just past it:
// by values that make sliding inexact or meaningless, and by a zero and a
// negative price, with which it stays exact but the segments do not apply
// (a window of them could sum to zero).
TEST_P(Kernels, SegmentsBreaking) {
  constexpr std::size_t kPiece = veltrane::kernels::kSegmentedPiece;
  std::mt19937_64 rng(377);
  const float breakers[] = {std::numeric_limits<float>::infinity(),
                            std::numeric_limits<float>::quiet_NaN(),
                            1.0e30f,
                            1.0e-40f,
                            0.0f,
                            -1000.0f};
  struct Layout {
    std::int32_t period;
    std::size_t size;
    std::vector<std::size_t> breaks;
  };
  const Layout layouts[] = {{50, 40000, {300, 306, 10001, 20003, 29998, 39995}},
                            {16, 2 * kPiece + 500, {kPiece + 777}}};
  for (const Layout &layout : layouts) {
    const std::vector<float> prices = random_series(Distribution::kPrices, layout.size, rng);
    for (std::size_t at : layout.breaks) {
      for (float breaker : breakers) {
        std::vector<float> input = prices;
        input[at] = breaker;
        SCOPED_TRACE(testing::Message() << breaker << " at " << at);
        for (const RoundingMode &mode : kRoundingModes)
          expect_as_reference(input, layout.period, mode);
      }
    }
  }
}

#ifdef __linux__
sigjmp_buf trap_exit;
void leave_from_trap(int) { siglongjmp(trap_exit, 1); }

// Calls the kernel with invalid unmasked; true when it trapped and the
// handler left the call.
bool trapped_in(veltrane::kernels::Kernel kernel, const std::vector<float> &input,
                std::int32_t period, std::int32_t first, std::vector<float> &output) {
  const MxcsrChanged trap(_MM_MASK_INVALID, 0);
  if (sigsetjmp(trap_exit, 1) != 0) return true;
  kernel(input.data(), period, first, static_cast<std::int32_t>(input.size()), output.data());
  return false;
}

// A host whose trap handler leaves the call (as Delphi's exceptions unwind
// it) finds every output to 64 before the trapping window written, as
// defined, and nothing from that window on: the widest block a kernel stores
// at once is AVX-512's 8 groups of 8 outputs, so at most the 63 before the
// window may be missing. An infinity makes window `at`
// divide infinity by infinity, which raises invalid as the block's outputs
// are finished; one of the other sign next to it makes the next window raise
// it as soon as the block's sums add the two.
TEST_P(Kernels, LeftFromATrap) {
  constexpr std::int32_t kPeriod = 10, kSize = 5000, kFirst = kPeriod - 1;
  constexpr std::int32_t kMayBeMissing = 63;
  std::mt19937_64 rng(97);
  const std::vector<float> prices = random_series(Distribution::kPrices, kSize, rng);
  struct sigaction leave = {}, before = {};
  leave.sa_handler = leave_from_trap;
  ASSERT_EQ(sigaction(SIGFPE, &leave, &before), 0);
  const float infinity = std::numeric_limits<float>::infinity();
  for (auto [at, next] :
       {std::pair{kFirst, 1000.0f}, std::pair{100, 1000.0f}, std::pair{2501, 1000.0f},
        std::pair{kSize - 1, 1000.0f}, std::pair{kFirst, infinity}, std::pair{100, infinity},
        std::pair{2500, infinity}, std::pair{2563, infinity}}) {
    SCOPED_TRACE(testing::Message() << "-infinity at " << at << ", then " << next);
    std::vector<float> input = prices;
    input[static_cast<std::size_t>(at)] = -infinity;
    if (at + 1 < kSize) input[static_cast<std::size_t>(at + 1)] = next;
    const std::vector<float> expected = reference(input, kPeriod);
    std::vector<float> output(input.size(), kCanary);
    EXPECT_TRUE(trapped_in(GetParam().kernel, input, kPeriod, kFirst, output));
    for (std::int32_t i = kFirst; i < kSize; ++i) {
      const std::uint32_t bits = bits_of(output[static_cast<std::size_t>(i)]);
      const std::uint32_t defined = bits_of(expected[static_cast<std::size_t>(i)]);
      if (i < at - kMayBeMissing)
        ASSERT_EQ(bits, defined) << "output " << i;
      else if (i >= at)
        ASSERT_EQ(bits, bits_of(kCanary)) << "output " << i;
      else
        ASSERT_TRUE(bits == defined || bits == bits_of(kCanary)) << "output " << i;
    }
  }
  sigaction(SIGFPE, &before, nullptr);
}
#endif

// A host may flush subnormals to zero and read them as zero (FTZ and DAZ):
// the same bits and flags as the reference's under the same mode, where the
// results would be subnormal and where the inputs are.
TEST_P(Kernels, SubnormalsFlushed) {
  const MxcsrChanged flushed(0, kMxcsrFlushToZero | kMxcsrDenormalsAreZero);
  for (std::size_t size : {4u, 40u, 131u})
    expect_as_reference(subnormal_result_series(size), kSubnormalResultPeriod);
  // Long enough for segments, which take no subnormal input: read as zero,
  // these sum to zero.
  std::vector<float> tiny(5000, 0x1p-140f);
  expect_as_reference(tiny, 16);
  std::mt19937_64 rng(91);
  for (std::int32_t period : {2, 16, 200}) {
    for (int spread : {0, 3}) {
      SCOPED_TRACE(testing::Message() << "subnormal inputs, spread " << spread);
      expect_as_reference(
          spread_series(static_cast<std::size_t>(period) + 200, -149, spread, true, rng), period);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(All, Kernels, testing::ValuesIn(kKernels),
                         [](const testing::TestParamInfo<KernelUnderTest> &test) {
                           return std::string(test.param.name);
                         });

// Whatever the dispatcher picks, from one output to tens of thousands, is a
// kernel of the table that this CPU has, and gives the reference's bits.
TEST(Dispatch, ChosenKernelRunsHereAndGivesTheReferenceBits) {
  std::mt19937_64 rng(34);
  for (Distribution distribution : {Distribution::kPrices, Distribution::kWideExponents}) {
    for (std::int32_t size : {1, 64, 65, 1000, 5000, 40000}) {
      const std::vector<float> input =
          random_series(distribution, static_cast<std::size_t>(size), rng);
      for (std::int32_t period : {1, 2, 4, 8, 15, 16, 50, 1000}) {
        if (period > size) continue;
        SCOPED_TRACE(testing::Message()
                     << name_of(distribution) << " size " << size << " period " << period);
        const veltrane::kernels::Kernel chosen = veltrane::choose_kernel(period, period - 1, size);
        const auto entry =
            std::find_if(std::begin(kKernels), std::end(kKernels),
                         [&](const KernelUnderTest &k) { return k.kernel == chosen; });
        const bool detects_late = chosen == veltrane::sliding_detecting_late;
        ASSERT_TRUE(detects_late || entry != std::end(kKernels));
        const char *name = detects_late ? "sliding_detecting_late" : entry->name;
        ASSERT_TRUE(detects_late || runs_here(*entry)) << name;
        ASSERT_EQ(bits_of(kernel_output(chosen, input, period, period - 1)),
                  bits_of(expected_kernel_output(input, period, period - 1)))
            << name;
      }
    }
  }
}

}  // namespace
