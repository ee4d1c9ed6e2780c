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

#include <bit>
#include <cstddef>
#include <cstdint>

#include "../finish.h"
#include "../isa.h"
#include "../window_sums.h"
#include "fp_status.h"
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
  // One element at a time up to `until`; false at the first that breaks it.
  const auto each_up_to = [&](std::int64_t until) {
    for (; j < until; ++j) {
      const ExponentRange merged = merge(range, exponent_range(input + j, 1));
      if (!slides_exactly(merged, spread_limit)) return false;
      range = merged;
    }
    return true;
  };
  for (; end - j >= kChunk; j += kChunk) {
    const ExponentRange merged = merge(range, exponent_range(input + j, kChunk));
    if (!slides_exactly(merged, spread_limit)) break;
    range = merged;
  }
  // The rest, less than a chunk: its first few elements one at a time (on
  // wide-ranged data most stretches break there), the others at once, and
  // where that breaks them, one at a time up to where.
  if (end - j < kChunk) {
    constexpr std::int64_t kFirstFew = 4;
    if (!each_up_to(end - start < kFirstFew ? end : start + kFirstFew)) return j;
    const ExponentRange merged = merge(range, exponent_range(input + j, end - j));
    if (slides_exactly(merged, spread_limit)) {
      range = merged;
      return end;
    }
  }
  each_up_to(end);
  return j;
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

// Segmented sliding: the outputs of a piece are cut into kLanes contiguous
// segments of m outputs, one per lane, and every lane slides its own along,
// one dependent add a step for each sum:
//   S += x_in - x_out,   W += S - p x_out.
// A lane starts from the sums of the window before its segment, added up from
// zeros over that window's inputs in the definition's order of positions
// (every one of those partial sums is exact too). Inputs come in blocks of
// kColumns steps, a few consecutive inputs of every segment loaded at once
// and transposed into one vector a step; each is kept, widened, in a ring of
// the last steps, from which it is read again when it leaves the window.
// Only stretches of positive normal inputs go this way: then S and W are
// positive, so no output needs the marker, a NaN or the sign of a zero, and
// the quotient W / S lies between 1 and p.

// Every V loads kColumns consecutive inputs of each of its kLanes rows into
// kColumns vectors of a step each, widened (widen_columns), and stores them
// back so (narrow_store_columns).
inline constexpr std::int64_t kColumns = 4;  // steps of a block

// Whether every input is a positive normal float: neither zero, subnormal
// (read as zero where the host sets DAZ), infinite nor NaN.
static bool all_positive_normal(const float *input, std::int64_t count) {
  std::uint32_t outside = 0;
  for (std::int64_t j = 0; j < count; ++j)
    outside |= __builtin_bit_cast(std::uint32_t, input[j]) - 0x00800000u >= 0x7F000000u;
  return outside == 0;
}

// The signed extremes of the upper halves of the inputs' bit patterns (sign,
// exponent and seven bits of the significand), fed two rows of four inputs
// at a time: all of them are positive normal floats exactly when the least
// is at least 0x0080 (negative ones are negative here) and the largest is
// below 0x7F80, and then the extremes order as the exponents do. Halves, as
// pairs of rows take one vector then, and SSE2 has their minimum and maximum.
struct PositiveExtremes {
  using Halves = std::int16_t __attribute__((vector_size(16)));
  using Words = std::int32_t __attribute__((vector_size(16)));
  Halves least = Halves{} + INT16_MAX;
  Halves largest = Halves{} + INT16_MIN;

  void feed(const float *row, const float *other_row) {
    Words words, other_words;
    __builtin_memcpy(&words, row, sizeof words);
    __builtin_memcpy(&other_words, other_row, sizeof other_words);
    const Halves upper =
        __builtin_shufflevector(reinterpret_cast<Halves>(words),
                                reinterpret_cast<Halves>(other_words), 1, 3, 5, 7, 9, 11, 13, 15);
    least = upper < least ? upper : least;
    largest = upper > largest ? upper : largest;
  }
  // Their exponent range, or one that never slides where any is not positive normal.
  ExponentRange range() const {
    int low = INT16_MAX, high = INT16_MIN;
    for (int lane = 0; lane < 8; ++lane) {
      low = least[lane] < low ? least[lane] : low;
      high = largest[lane] > high ? largest[lane] : high;
    }
    if (low < 0x0080 || high >= 0x7F80) return {1, 255};
    return {static_cast<std::uint32_t>(low) >> 7, static_cast<std::uint32_t>(high) >> 7};
  }
};

// The ring of a window's inputs takes 32 KiB of stack at most: windows of up
// to 2044 with SSE2, 1020 with AVX2, 508 with AVX-512.
template <class V>
constexpr std::int64_t kLongestRing = 32768 / (8 * V::kLanes);  // steps

// The ring's length for windows of `period`: a power of two, at least a
// window and a block.
static std::int64_t ring_steps(std::int64_t period) {
  std::int64_t steps = 8;
  while (steps < period + kColumns) steps *= 2;
  return steps;
}

// The segment length for outputs [i, stop), 0 where the segments would not
// pay: they do from a window long each, their first windows added up at
// about half the cost of a step slid. A multiple of 16, an odd one (16 mod
// 32), so that the kLanes rows, 64 bytes apart modulo 128, each start in
// another set of the cache; lowered by 32 while an output store of one row
// is just behind an input load of another modulo 4096 bytes, where the
// processor would take the load for one that depends on the store (4K
// aliasing).
template <class V>
std::int64_t segment_length(const float *input, std::int64_t period, std::int64_t i,
                            std::int64_t stop, const float *output) {
  std::int64_t m = (stop - i) / V::kLanes;
  m = m < 16 ? 0 : (m - 16) / 32 * 32 + 16;
  const auto distance = static_cast<std::int64_t>(reinterpret_cast<std::uintptr_t>(input) -
                                                  reinterpret_cast<std::uintptr_t>(output));
  for (int tries = 0; tries < 8 && m >= period; ++tries, m -= 32) {
    bool aliases = false;
    for (std::int64_t rows = 1 - V::kLanes; rows < V::kLanes; ++rows) {
      // Loads of row l, stores of row l + rows: a store up to 256 bytes
      // behind the load, or 64 ahead, shares its low 12 bits.
      const std::int64_t apart = (distance + 4 * rows * m + 256) & 4095;
      aliases |= rows != 0 && apart < 320;
    }
    if (!aliases) return m;
  }
  return m >= period ? m : 0;
}

// Outputs [i, i + kLanes m) in segments of m, m a multiple of kColumns;
// every input of their windows in one exact stretch. `sums` becomes those of
// the last output. When kMeasures, returns the exponent range of the inputs
// from input[i - period] on that it read, or one that never slides where any
// is not a positive normal float (and then the outputs are not to be used).
//
// Rounding to nearest is symmetric, so there the lanes carry -W, whose
// quotient is the output itself; in the other modes W, the quotient negated.
template <class V, bool kMeasures, bool kNegated>
ExponentRange slide_segments(const float *input, std::int64_t period, std::int64_t i,
                             std::int64_t m, WindowSums &sums, float *output) {
  using Doubles = typename V::Doubles;
  constexpr std::int64_t kLanes = V::kLanes;
  // Step s of the segments goes to the ring at s - period (modulo its
  // length), so that each block of entering inputs fills a block of it and
  // the block leaving is read from any place: the ring's first block is kept
  // again past its end, and no block read wraps.
  alignas(64) double ring[std::size_t{kLongestRing<V> + kColumns} * kLanes];
  const std::int64_t mask = ring_steps(period) - 1;
  const auto ring_at = [&](std::int64_t at) { return ring + (at & mask) * kLanes; };
  // Row l's step s is input[i - period + l m + s]: the window before the
  // segment's first output ends at step period - 1, that output is step period.
  const float *rows = input + i - period;
  float *outputs = output + i - period;
  const auto stride = static_cast<std::ptrdiff_t>(m);  // fits: m outputs are in the array
  PositiveExtremes extremes;
  const auto load_block = [&](std::int64_t s, Doubles(&columns)[kColumns]) {
    V::widen_columns(rows + s, stride, columns);
    if constexpr (kMeasures) {
      for (std::int64_t l = 0; l < kLanes; l += 2)
        extremes.feed(rows + l * m + s, rows + (l + 1) * m + s);
    }
  };
  // Each lane's first window, and its inputs into the ring (the last block
  // reaches into the segment, whose first steps it stores ahead).
  Doubles plains = V::zero(), weighteds = V::zero();
  for (std::int64_t s = 0; s < period; s += kColumns) {
    Doubles columns[kColumns];
    load_block(s, columns);
    for (std::int64_t c = 0; c < kColumns; ++c) {
      V::store(ring_at(s + c - period), columns[c]);
      if (s + c < period) {
        plains = V::add(plains, columns[c]);
        weighteds = kNegated ? V::sub(weighteds, plains) : V::add(weighteds, plains);
      }
    }
  }
  const Doubles ps = V::broadcast(position_of(period));
  for (std::int64_t s = period; s < period + m; s += kColumns) {
    Doubles entering[kColumns], values[kColumns];
    load_block(s, entering);
    double *const entered = ring_at(s - period);
    for (std::int64_t c = 0; c < kColumns; ++c) V::store(entered + c * kLanes, entering[c]);
    if (entered == ring) {
      for (std::int64_t c = 0; c < kColumns; ++c)
        V::store(ring + (mask + 1 + c) * kLanes, entering[c]);
    }
    const double *const leaving = ring_at(s - 2 * period);
#pragma GCC unroll 4
    for (std::int64_t c = 0; c < kColumns; ++c) {
      const Doubles left = V::load(leaving + c * kLanes);
      plains = V::add(plains, V::sub(entering[c], left));
      const Doubles change = minus_product<V>(plains, ps, left);
      if constexpr (kNegated) {
        weighteds = V::sub(weighteds, change);
        values[c] = V::div(weighteds, plains);
      } else {
        weighteds = V::add(weighteds, change);
        values[c] = V::negate(V::div(weighteds, plains));
      }
    }
    V::narrow_store_columns(outputs + s, stride, values);
  }
  const double weighted = V::first(V::broadcast_last(weighteds));
  sums = {kNegated ? -weighted : weighted, V::first(V::broadcast_last(plains))};
  return kMeasures ? extremes.range() : kEmptyRange;
}

// Outputs [i, stop) as slide does: in segments where that pays and every
// input is a positive normal float, the outputs left over slid on from the
// last segment's sums. `segments` says whether to try, and turns false when
// a stretch is seen not to be all positive, so that its later pieces do not
// try again. `to_nearest`: whether the caller rounds to nearest.
template <class V, bool kMeasures = false>
ExponentRange slide_span(const float *input, std::int64_t period, std::int64_t i, std::int64_t stop,
                         bool to_nearest, bool &segments, WindowSums &sums, float *output) {
  const std::int64_t m = segments ? segment_length<V>(input, period, i, stop, output) : 0;
  if (m > 0) {
    const std::int64_t segmented = i + V::kLanes * m;
    // Unless they are checked as they slide, the inputs are checked first.
    segments = kMeasures || all_positive_normal(input + i - period, segmented - (i - period));
    if (segments) {
      const ExponentRange range =
          to_nearest ? slide_segments<V, kMeasures, true>(input, period, i, m, sums, output)
                     : slide_segments<V, kMeasures, false>(input, period, i, m, sums, output);
      return merge(range, slide<V, kMeasures>(input, period, segmented, stop, sums, output));
    }
  }
  return slide<V, kMeasures>(input, period, i, stop, sums, output);
}

// What a stretch is checked against: the widest exponent spread that slides
// exactly, and whether a piece may be slid before it is checked. It may when
// every trap is masked: a piece that turns out not to qualify is then
// computed again (the output is never the input here), and the flags its
// sliding raised are taken back. And whether the caller rounds to nearest.
struct StretchRule {
  int spread_limit;
  bool slide_before_check;
  bool to_nearest;
};

// Slides outputs [from, checked) on from `sums` as far as they slide exactly
// together with the inputs in `range`, which it widens to cover them;
// returns the end of what slid. When the rule allows, the piece slides ahead
// and is checked on the way; if it does not qualify, that is undone and only
// what qualifies is slid again. `segments` as for slide_span.
template <class V>
std::int64_t slide_piece(const float *input, std::int64_t period, std::int64_t from,
                         std::int64_t checked, StretchRule rule, ExponentRange &range,
                         bool &segments, WindowSums &sums, float *output) {
  if (rule.slide_before_check) {
    const unsigned status = floating_point_status();
    const WindowSums at_from = sums;
    const ExponentRange merged = merge(
        range,
        slide_span<V, true>(input, period, from, checked, rule.to_nearest, segments, sums, output));
    if (slides_exactly(merged, rule.spread_limit)) {
      range = merged;
      return checked;
    }
    // That work raised flags the definition may not: undone.
    restore_floating_point_status(status);
    sums = at_from;
  }
  const std::int64_t stop = stretch_end(input, from, checked, rule.spread_limit, range);
  slide_span<V>(input, period, from, stop, rule.to_nearest, segments, sums, output);
  return stop;
}

// The end of the piece that starts at output `from`.
static std::int64_t piece_end(std::int64_t from, std::int64_t end, bool segments) {
  const std::int64_t piece = segments ? kSegmentedPiece : kSlidingPiece;
  return end - from < piece ? end : from + piece;
}

// One stretch, from the output `from`, whose window is checked already and
// has its inputs in `range`: the outputs after it, piece by piece, for as
// long as each piece slides exactly. Returns the first output not slid.
template <class V>
std::int64_t slide_stretch(const float *input, std::int64_t period, std::int64_t from,
                           std::int64_t end, StretchRule rule, ExponentRange range, float *output) {
  WindowSums sums = window_sums(input + from, static_cast<std::int32_t>(period));
  output[from] = finish(sums.weighted, sums.plain);
  // Windows longer than the ring holds slide in the short pieces of slide().
  bool segments = ring_steps(period) <= kLongestRing<V>;
  // The first piece is short: a stretch that ends soon (on wide-ranged data
  // a first window may pass all the same) then costs little more than its
  // own length, as the first piece may slide past the end before it is
  // checked. Once a piece has passed, the next one likely does too.
  constexpr std::int64_t kFirstPiece = 256;
  for (std::int64_t slid = from + 1, checked = end - from < kFirstPiece ? end : from + kFirstPiece;
       ;) {
    const std::int64_t stop =
        slide_piece<V>(input, period, slid, checked, rule, range, segments, sums, output);
    if (stop < checked || stop == end) return stop;
    slid = stop, checked = piece_end(slid, end, segments);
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
  const StretchRule rule = {exact_spread_limit(period), every_trap_masked(), rounds_to_nearest()};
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
