// The sliding path, written once for any vector of doubles V (see
// per_window.h for how it is compiled per instruction set).
//
// Why sliding gives the definition's bits where it runs. Take a stretch of
// finite inputs whose exponents lie within `spread` of each other: all of
// them are whole multiples of u = 2^(lowest exponent's last place) and below
// 2^(spread + 24) u in magnitude. Every value formed below, the definition's
// own partial sums included, is a whole multiple of u no larger than
// p (p + 1) 2^(spread + 24) u (p = period; a difference of two weighted sums
// is the largest; the changes of S and W over a few consecutive outputs,
// which the vector loop adds up, are such differences too). While that
// stays at or below 2^53 u, every one of them is a double, so every
// addition, subtraction and product is exact, in any rounding mode and
// without raising any flag; a fused c - a b rounds its exact value once,
// which changes nothing. Then the slid S and W equal the real sums, and so
// do the definition's: same S, same W, same quotient. That quotient is
// finite and within the float range (|W| <= 2^53 u and |S| >= u), so no NaN
// can come out of a slid window. The one thing exactness leaves open is the
// sign of a zero sum: a zero S gives the marker either way, and an element
// whose W is zero is computed by the definition itself. Outside such
// stretches the window kernel runs; a piece slid before its check failed is
// computed again, and the flags its sliding raised are taken back.
#pragma once

#include <xmmintrin.h>  // MXCSR: the flags and traps of every vector and double operation here

#include <bit>
#include <cstddef>
#include <cstdint>

#include "../finish.h"
#include "../isa.h"
#include "../window_sums.h"
#include "kernels.h"
#include "per_window.h"

VELTRANE_ISA_BEGIN
namespace veltrane::kernels::VELTRANE_ISA {

// The widest exponent spread for which sliding windows of `period` is exact:
// p (p + 1) 2^spread <= 2^29; negative when there is none.
static int exact_spread_limit(std::int64_t period) {
  std::uint64_t product =
      static_cast<std::uint64_t>(period) * static_cast<std::uint64_t>(period + 1);
  int bits = 0;  // of product - 1: the smallest b with product <= 2^b
  for (std::uint64_t rest = product - 1; rest != 0; rest >>= 1) ++bits;
  return 29 - bits;
}

// The exponents a run of inputs spans, read from the bit patterns alone:
// `low` of the last place of the smallest non-zero value (subnormals share
// exponent 1), `high` of the largest magnitude, 255 when any is infinite or NaN.
struct ExponentRange {
  std::uint32_t low;
  std::uint32_t high;
};

inline constexpr ExponentRange kEmptyRange = {255, 1};

static std::uint32_t exponent_of(std::uint32_t magnitude) {
  const std::uint32_t exponent = magnitude >> 23;
  return exponent < 1 ? 1 : exponent;
}

// Magnitudes order as their exponents do, so only the extremes are kept and
// taken apart at the end. A zero, less one, wraps to the top and drops out of
// the minimum.
static void widen_extremes(float value, std::uint32_t &smallest_less_one, std::uint32_t &largest) {
  const std::uint32_t magnitude = __builtin_bit_cast(std::uint32_t, value) & 0x7FFFFFFFu;
  smallest_less_one = magnitude - 1 < smallest_less_one ? magnitude - 1 : smallest_less_one;
  largest = magnitude > largest ? magnitude : largest;
}

static ExponentRange range_of_extremes(std::uint32_t smallest_less_one, std::uint32_t largest) {
  return {smallest_less_one == UINT32_MAX ? kEmptyRange.low : exponent_of(smallest_less_one + 1),
          exponent_of(largest)};
}

static ExponentRange exponent_range(const float *input, std::int64_t count) {
  std::uint32_t smallest_less_one = UINT32_MAX, largest = 0;
  for (std::int64_t j = 0; j < count; ++j) widen_extremes(input[j], smallest_less_one, largest);
  return range_of_extremes(smallest_less_one, largest);
}

template <std::size_t kLanes>
struct LanesOfBits;  // kLanes 32-bit lanes in one vector (GCC's vector extension)
template <>
struct LanesOfBits<1> {
  using Type = std::uint32_t;
};
template <>
struct LanesOfBits<4> {
  using Type = std::uint32_t __attribute__((vector_size(16)));
};
template <>
struct LanesOfBits<8> {
  using Type = std::uint32_t __attribute__((vector_size(32)));
};

// The same extremes, kept lane by lane as kCount inputs at a time are fed,
// so that they cost a few vector operations inside a loop that does other
// work. Fewer than four inputs stay scalar (a vector of 8 bytes could become
// MMX code, which 32-bit code would then have to leave with emms): in 64-bit
// code each input keeps its own pair of extremes, in 32-bit code, short of
// registers, one pair serves all. Measured with SSE2 at 10^6 prices: 1.27
// against 1.38 ns per output in 64-bit code, 1.8 against 1.95 in 32-bit code.
template <std::size_t kCount>
struct RunningExtremes {
  static constexpr std::size_t kWidth = kCount < 4 ? 1 : kCount;  // lanes of one vector
  static constexpr std::size_t kVectors = kWidth == 1 && sizeof(void *) == 4 ? 1 : kCount / kWidth;
  using Bits = typename LanesOfBits<kWidth>::Type;
  Bits smallest_less_one[kVectors], largest[kVectors];

  RunningExtremes() {
    for (std::size_t v = 0; v < kVectors; ++v) smallest_less_one[v] = ~Bits{}, largest[v] = Bits{};
  }
  void feed(const float *values) {
    for (std::size_t at = 0; at < kCount; at += kWidth) {
      const std::size_t v = at / kWidth % kVectors;
      Bits bits;
      __builtin_memcpy(&bits, values + at, sizeof bits);
      const Bits magnitude = bits & 0x7FFFFFFFu, less_one = magnitude - 1;
      smallest_less_one[v] = less_one < smallest_less_one[v] ? less_one : smallest_less_one[v];
      largest[v] = magnitude > largest[v] ? magnitude : largest[v];
    }
  }
  ExponentRange range() const {
    std::uint32_t smallest = UINT32_MAX, large = 0;
    for (std::size_t v = 0; v < kVectors; ++v) {
      for (std::size_t lane = 0; lane < kWidth; ++lane) {
        std::uint32_t lane_smallest, lane_largest;
        if constexpr (kWidth == 1) {
          lane_smallest = smallest_less_one[v], lane_largest = largest[v];
        } else {
          lane_smallest = smallest_less_one[v][lane], lane_largest = largest[v][lane];
        }
        smallest = lane_smallest < smallest ? lane_smallest : smallest;
        large = lane_largest > large ? lane_largest : large;
      }
    }
    return range_of_extremes(smallest, large);
  }
};

static bool is_finite(float value) {
  return (__builtin_bit_cast(std::uint32_t, value) & 0x7F800000u) != 0x7F800000u;
}

static ExponentRange merge(ExponentRange a, ExponentRange b) {
  return {a.low < b.low ? a.low : b.low, a.high > b.high ? a.high : b.high};
}

static bool slides_exactly(ExponentRange range, int spread_limit) {
  return range.high < 255 &&
         static_cast<int>(range.high) - static_cast<int>(range.low) <= spread_limit;
}

// The end of the longest stretch input[start..end) that slides exactly
// together with the inputs already in `range`, which it widens to cover it.
static std::int64_t stretch_end(const float *input, std::int64_t start, std::int64_t end,
                                int spread_limit, ExponentRange &range) {
  constexpr std::int64_t kChunk = 64;  // checked at once, a fixed count the compiler vectorises
  std::int64_t j = start;
  for (; end - j >= kChunk; j += kChunk) {
    const ExponentRange merged = merge(range, exponent_range(input + j, kChunk));
    if (!slides_exactly(merged, spread_limit)) break;
    range = merged;
  }
  for (; j < end; ++j) {  // the rest, one element at a time up to the first that breaks it
    const ExponentRange merged = merge(range, exponent_range(input + j, 1));
    if (!slides_exactly(merged, spread_limit)) return j;
    range = merged;
  }
  return end;
}

// c - a b, which is exact wherever it is used here: fused where the
// instruction set has it, one rounding of the exact value then changing nothing.
template <class V>
typename V::Doubles minus_product(typename V::Doubles c, typename V::Doubles a,
                                  typename V::Doubles b) {
  if constexpr (V::kFusedMultiplyAdd) return V::mul_sub_from(a, b, c);
  return V::sub(c, V::mul(a, b));
}

// Sums of the last kLanes elements of a sequence fed one vector at a time:
// lane j of the result adds up the kLanes elements that end at value's lane
// j, those before it from the vectors fed earlier (zeros before the first),
// which `earlier` keeps. Doubling: the stage of kBy adds each lane's sum of
// kBy elements to the one kBy lanes below, taken from the previous vector
// where that falls below lane 0.
template <class V, int kBy = 1>
typename V::Doubles trailing_sums(typename V::Doubles value,
                                  typename V::Doubles (&earlier)[3]) {  // 3 stages: 8 lanes
  if constexpr (kBy == V::kLanes) {
    return value;
  } else {
    typename V::Doubles &before = earlier[std::countr_zero(unsigned{kBy})];
    const auto shifted = V::template shift_in<kBy>(value, before);
    before = value;
    return trailing_sums<V, 2 * kBy>(V::add(value, shifted), earlier);
  }
}

// Outputs [i, stop), every input of their windows in one exact stretch;
// `sums` holds those of the window ending at i - 1, and then of the last.
// Each window is the previous one with input[i] added at position 1, every
// other element moved one position up, and input[i - period] dropped:
//   S_i = S_(i-1) + x_i - x_(i-p),   W_i = W_(i-1) + S_i - p x_(i-p).
// A vector of consecutive outputs gets both from the vector before it, by
// adding up the changes over the kLanes windows between (trailing_sums).
// Returns the exponent range of input[i..stop), when kMeasures.
template <class V, bool kMeasures = false>
ExponentRange slide(const float *input, std::int64_t period, std::int64_t i, std::int64_t stop,
                    WindowSums &sums, float *output) {
  RunningExtremes<V::kLanes> entered;
  using Doubles = typename V::Doubles;
  constexpr std::int64_t kLanes = V::kLanes;
  const auto period32 = static_cast<std::int32_t>(period);
  double plain = sums.plain, weighted = sums.weighted;
  const double p = position_of(period);
  // 32-bit code has 8 vector registers, too few for the vectors of the
  // pipeline below: there the stages run one vector at a time (measured with
  // SSE2 at 10^6 prices under Wine: 1.8 against 2.0 ns per output).
  constexpr bool kPipelined = sizeof(void *) == 8;
  if (stop - i >= (kPipelined ? 2 : 1) * kLanes) {
    // Before the first vector every lane holds the sums of output i - 1, and
    // the changes before output i count as zero.
    Doubles plains = V::broadcast(plain), weighteds = V::broadcast(weighted);
    Doubles plain_changes[3] = {V::zero(), V::zero(), V::zero()},
            weighted_changes[3] = {V::zero(), V::zero(), V::zero()};
    const Doubles ps = V::broadcast(p);
    // A vector of outputs goes through three stages, each one a vector
    // behind the one before: its inputs and their differences, the changes of
    // S, then S and W and the outputs. Each stage's operands were made an
    // iteration earlier, so the processor never holds a vector's whole chain
    // of dependent operations at once. Measured at 10^6 prices: 0.52 against
    // 0.69 ns per output with AVX-512, 0.83 against 0.99 with AVX2, the same
    // 1.33 with SSE2.
    struct Entered {
      Doubles leaving, difference;
    };
    const auto enter = [input, period](std::int64_t at) {
      const Doubles entering = V::widen(input + at), leaving = V::widen(input + at - period);
      return Entered{leaving, V::sub(entering, leaving)};
    };
    const auto finish_vector = [&](Doubles plain_change, Doubles leaving, std::int64_t at) {
      plains = V::add(plains, plain_change);
      weighteds = V::add(weighteds,
                         trailing_sums<V>(minus_product<V>(plains, ps, leaving), weighted_changes));
      finish_lanes<V, true>(weighteds, plains, output + at);
      for (unsigned zero = V::bits(V::is_zero(weighteds)); zero != 0; zero &= zero - 1) {
        const int lane = __builtin_ctz(zero);
        output[at + lane] = window_centroid(input + at + lane, period32);
      }
    };
    if constexpr (!kPipelined) {
      for (; stop - i >= kLanes; i += kLanes) {
        if constexpr (kMeasures) entered.feed(input + i);
        const Entered now = enter(i);
        finish_vector(trailing_sums<V>(now.difference, plain_changes), now.leaving, i);
      }
    } else {
      if constexpr (kMeasures) entered.feed(input + i), entered.feed(input + i + kLanes);
      Entered current = enter(i);
      Doubles current_change = trailing_sums<V>(current.difference, plain_changes);
      Entered next = enter(i + kLanes);
      for (; stop - i >= 3 * kLanes; i += kLanes) {
        const Doubles next_change = trailing_sums<V>(next.difference, plain_changes);
        if constexpr (kMeasures) entered.feed(input + i + 2 * kLanes);
        const Entered after = enter(i + 2 * kLanes);
        finish_vector(current_change, current.leaving, i);
        current = next, current_change = next_change, next = after;
      }
      finish_vector(current_change, current.leaving, i);
      finish_vector(trailing_sums<V>(next.difference, plain_changes), next.leaving, i + kLanes);
      i += 2 * kLanes;
    }
    plain = V::first(V::broadcast_last(plains));
    weighted = V::first(V::broadcast_last(weighteds));
  }
  ExponentRange range = entered.range();
  for (; i < stop; ++i) {
    if constexpr (kMeasures) range = merge(range, exponent_range(input + i, 1));
    const double entering = input[i], leaving = input[i - period];
    plain = plain + entering - leaving;
    weighted = weighted + plain - p * leaving;
    output[i] = weighted == 0 ? window_centroid(input + i, period32) : finish(weighted, plain);
  }
  sums = {weighted, plain};
  return range;
}

// What a stretch is checked against: the widest exponent spread that slides
// exactly, and whether a piece may be slid before it is checked. It may when
// every trap is masked: a piece that turns out not to qualify is then
// computed again (the output is never the input here), and the flags its
// sliding raised are taken back.
struct StretchRule {
  int spread_limit;
  bool slide_before_check;
};

// The end of the piece that starts at output `from`.
static std::int64_t piece_end(std::int64_t from, std::int64_t end) {
  return end - from < kSlidingPiece ? end : from + kSlidingPiece;
}

// Slides outputs [from, checked) on from `sums` as far as they slide exactly
// together with the inputs in `range`, which it widens to cover them;
// returns the end of what slid. When the rule allows, the piece slides ahead
// and is checked on the way; if it does not qualify, that is undone and only
// what qualifies is slid again.
template <class V>
std::int64_t slide_piece(const float *input, std::int64_t period, std::int64_t from,
                         std::int64_t checked, StretchRule rule, ExponentRange &range,
                         WindowSums &sums, float *output) {
  if (rule.slide_before_check) {
    const unsigned status = _mm_getcsr();
    const WindowSums at_from = sums;
    const ExponentRange merged =
        merge(range, slide<V, true>(input, period, from, checked, sums, output));
    if (slides_exactly(merged, rule.spread_limit)) {
      range = merged;
      return checked;
    }
    // That work raised flags the definition may not: undone.
    _mm_setcsr(status);
    sums = at_from;
  }
  const std::int64_t stop = stretch_end(input, from, checked, rule.spread_limit, range);
  slide<V>(input, period, from, stop, sums, output);
  return stop;
}

// One stretch, from the output `from`, whose window is checked already and
// has its inputs in `range`: the outputs after it, piece by piece, for as
// long as each piece slides exactly. Returns the first output not slid.
template <class V>
std::int64_t slide_stretch(const float *input, std::int64_t period, std::int64_t from,
                           std::int64_t end, StretchRule rule, ExponentRange range, float *output) {
  WindowSums sums = window_sums(input + from, static_cast<std::int32_t>(period));
  output[from] = finish(sums.weighted, sums.plain);
  for (std::int64_t slid = from + 1, checked = piece_end(from, end);;) {
    const std::int64_t stop =
        slide_piece<V>(input, period, slid, checked, rule, range, sums, output);
    if (stop < checked || stop == end) return stop;
    slid = stop, checked = piece_end(slid, end);
  }
}

// Outputs [first, end): stretches that slide exactly, and sum_anew(from, to)
// for the outputs [from, to) between them, which it computes window by
// window (a window kernel; the caller chooses which).
template <class V, class SumAnew>
void sliding_kernel(const float *input, std::int64_t period, std::int64_t first, std::int64_t end,
                    float *output, SumAnew &&sum_anew) {
  // After a stretch too short to slide, this many outputs go to the window
  // kernel unchecked: on wide-ranged data, checking each would cost more.
  constexpr std::int64_t kSkip = 256;
  const StretchRule rule = {exact_spread_limit(period),
                            (_mm_getcsr() & _MM_MASK_MASK) == _MM_MASK_MASK};
  std::int64_t done = first;  // outputs before it are written
  for (std::int64_t start = first - period + 1;
       rule.spread_limit >= 0 && start + period - 1 < end;) {
    const std::int64_t from = start + period - 1;  // the first output inside the stretch
    ExponentRange range = kEmptyRange;
    std::int64_t stop = stretch_end(input, start, from + 1, rule.spread_limit, range);
    const bool slides = stop == from + 1;
    if (slides) {
      sum_anew(done, from);
      stop = slide_stretch<V>(input, period, from, end, rule, range, output);
    }
    // A non-finite input is in no later stretch either.
    const std::int64_t restart = stop < end && !is_finite(input[stop]) ? stop + 1 : stop;
    if (slides) {
      done = stop;
      start = restart;
    } else {
      const std::int64_t next = end - done < kSkip ? end : done + kSkip;
      sum_anew(done, next);
      done = next;
      start = restart > next - period + 1 ? restart : next - period + 1;
    }
  }
  sum_anew(done, end);
}

// The same, with this set's own window kernel between the stretches.
template <class V>
void sliding_kernel(const float *input, std::int64_t period, std::int64_t first, std::int64_t end,
                    float *output) {
  sliding_kernel<V>(input, period, first, end, output, [=](std::int64_t from, std::int64_t to) {
    window_kernel<V>(input, period, from, to, output);
  });
}

}  // namespace veltrane::kernels::VELTRANE_ISA
VELTRANE_ISA_END
