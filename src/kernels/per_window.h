// The per-window kernel, written once for any vector of doubles V. Each lane
// is one output; at step k every lane adds position k of its own window, so
// each lane sums in the definition's own order and gets the definition's bits.
//
// Included by each instruction set's file under its target options; every
// function here is a template of V, so each instruction set gets its own
// copies and none is shared with code built for another one.
#pragma once

#include <cstddef>
#include <cstdint>

#include "../finish.h"
#include "../window.h"

namespace veltrane::kernels {

// k * x is exact while k has at most 29 significant bits (a float has 24, a
// double 53): then a fused multiply-add rounds W + k * x once, exactly as the
// definition rounds it after its exact product.
inline constexpr std::int64_t kLastFusedStep = std::int64_t{1} << 29;

inline constexpr double kNoValueWide = kNoValue;  // converts back to the marker exactly
inline constexpr double kQuietNaNWide = kQuietNaN;

// The last step of window_centroid for every lane at once. Sums known to be
// finite (kFiniteSums) skip the NaN handling: their quotient is never NaN.
template <class V, bool kFiniteSums = false>
void finish_lanes(typename V::Doubles weighted, typename V::Doubles plain, float *output) {
  const auto marker = V::broadcast(kNoValueWide);
  typename V::Doubles value;
  if constexpr (requires { V::negated_quotient_or; }) {
    value = V::negated_quotient_or(V::is_nonzero_number(plain), weighted, plain, marker);
  } else {
    const auto no_sum = kFiniteSums ? V::is_zero(plain) : V::zero_or_nan(plain);
    // Those lanes divide by one, never by their zero or NaN, and get the marker
    // before the conversion: their weighted sum may be far beyond the float range.
    const auto divisor = V::select(no_sum, V::broadcast(1.0), plain);
    value = V::select(no_sum, marker, V::negate(V::div(weighted, divisor)));
  }
  if constexpr (!kFiniteSums)
    value = V::select(V::is_nan(value), V::broadcast(kQuietNaNWide), value);
  V::narrow_store(output, value);
}

// Widens input[0..count-1] (count >= kLanes) into doubles; the last vector
// ends at the last element, overlapping its predecessor, so nothing past it is read.
template <class V>
void widen(const float *input, std::int64_t count, double *widened) {
  std::int64_t j = 0;
  for (; j + V::kLanes <= count; j += V::kLanes) V::store(widened + j, V::widen(input + j));
  if (j < count) V::store(widened + count - V::kLanes, V::widen(input + count - V::kLanes));
}

template <class V>
typename V::Doubles load_wide(const double *from) {
  return V::load(from);
}
template <class V>
typename V::Doubles load_wide(const float *from) {
  return V::widen(from);
}

// One step of the sums of one group: x at `position`.
template <class V, bool kFused>
void add_term(typename V::Doubles position, typename V::Doubles x, typename V::Doubles &weighted,
              typename V::Doubles &plain) {
  if constexpr (kFused) {
    weighted = V::mul_add(position, x, weighted);
  } else {
    weighted = V::add(weighted, V::mul(position, x));
  }
  plain = V::add(plain, x);
}

// `steps` steps from position k onwards for kGroups groups of lanes, group u
// reading its newest element at newest[u * kLanes], one element older each step.
template <class V, int kGroups, bool kFused, class Element>
void accumulate(const Element *newest, std::int64_t steps, double k,
                typename V::Doubles (&weighted)[std::size_t{kGroups}],
                typename V::Doubles (&plain)[std::size_t{kGroups}]) {
  auto position = V::broadcast(k);
  const auto one = V::broadcast(1.0);
  for (std::int64_t step = 0; step < steps; ++step, --newest) {
    // Unrolled, so that the sums stay in registers even at -O2.
#pragma GCC unroll 16
    for (int u = 0; u < kGroups; ++u) {
      auto x = load_wide<V>(newest + u * V::kLanes);
      // One load for both uses: left alone, GCC folds it into each of them,
      // and the doubled unaligned loads, not the arithmetic, then set the pace.
      __asm__("" : "+v"(x));
      add_term<V, kFused>(position, x, weighted[u], plain[u]);
    }
    position = V::add(position, one);  // exact: whole numbers below 2^53
  }
}

// Vectors of eight lanes that can shift lanes by any amount.
template <class V>
inline constexpr bool kAlignedSteps = V::kLanes == 8 && requires {
  V::load_aligned;
};

// Steps kStep .. min(steps, 8) - 1 of eight for kGroups groups of lanes on
// kGroups + 1 aligned vectors of widened inputs, laid out so that at step t
// group u reads the top t + 1 lanes of vector u and the rest from vector
// u + 1. The shifts are known when compiling, and each one costs less than
// the unaligned load it replaces, which splits across cache lines.
template <class V, int kGroups, bool kFused, int kStep = 0>
void eight_steps(const typename V::Doubles (&rows)[std::size_t{kGroups + 1}], std::int64_t steps,
                 typename V::Doubles &position,
                 typename V::Doubles (&weighted)[std::size_t{kGroups}],
                 typename V::Doubles (&plain)[std::size_t{kGroups}]) {
#pragma GCC unroll 16
  for (int u = 0; u < kGroups; ++u) {
    typename V::Doubles x = rows[u];
    if constexpr (kStep < 7) x = V::template shift_in<kStep + 1>(rows[u + 1], rows[u]);
    add_term<V, kFused>(position, x, weighted[u], plain[u]);
  }
  position = V::add(position, V::broadcast(1.0));  // exact: whole numbers below 2^53
  if constexpr (kStep < 7) {
    if (kStep + 1 < steps)
      eight_steps<V, kGroups, kFused, kStep + 1>(rows, steps, position, weighted, plain);
  }
}

// `steps` steps from position k onwards for kGroups groups of lanes on the
// chunk's inputs widened. Vectors that can shift lanes by any amount read
// them eight steps at a time with aligned loads; the others load them unaligned.
template <class V, int kGroups, bool kFused>
void accumulate_widened(const double *widened, std::int64_t steps, double k,
                        typename V::Doubles (&weighted)[std::size_t{kGroups}],
                        typename V::Doubles (&plain)[std::size_t{kGroups}]) {
  if constexpr (kAlignedSteps<V>) {
    auto position = V::broadcast(k);
    for (const double *aligned = widened + (steps + 7) / 8 * 8 - 8; steps > 0;
         steps -= 8, aligned -= 8) {
      typename V::Doubles rows[std::size_t{kGroups + 1}];
#pragma GCC unroll 17
      for (int u = 0; u <= kGroups; ++u) rows[u] = V::load_aligned(aligned + u * V::kLanes);
      eight_steps<V, kGroups, kFused>(rows, steps, position, weighted, plain);
    }
  } else {
    accumulate<V, kGroups, kFused>(widened + steps - 1, steps, k, weighted, plain);
  }
}

// Widens the `steps` steps' inputs of outputs i .. i + kGroups * kLanes - 1
// from position k onwards, the oldest first, as accumulate_widened reads them.
template <class V, int kGroups>
void widen_chunk(const float *input, std::int64_t i, std::int64_t k, std::int64_t steps,
                 double *widened) {
  const std::int64_t oldest = i - (k + steps - 1) + 1;
  const std::int64_t count = std::int64_t{kGroups} * V::kLanes + steps - 1;
  if constexpr (kAlignedSteps<V>) {
    // Up to seven slots below the oldest input and one above the newest make
    // the rows whole; their lanes are read and then dropped, and hold zeros
    // rather than whatever the stack held.
    const std::int64_t below = (steps + 7) / 8 * 8 - steps;
    V::store(widened, V::zero());
    V::store(widened + below + count + 1 - V::kLanes, V::zero());
    widened += below;
  }
  widen<V>(input + oldest, count, widened);
}

// Outputs i .. i + kGroups * kLanes - 1. The window is taken in chunks of
// steps; each chunk's inputs are widened once and shared by all groups.
template <class V, int kGroups>
void window_block(const float *input, std::int64_t period, std::int64_t i, float *output) {
  constexpr std::int64_t kOutputs = std::int64_t{kGroups} * V::kLanes;
  // A power of two, so that no chunk straddles kLastFusedStep (nor does a
  // window shorter than one chunk); small enough that the buffer stays well
  // below a page of stack.
  constexpr std::int64_t kChunk = 128;
  alignas(64) double widened[std::size_t{kChunk + kOutputs}];

  typename V::Doubles weighted[std::size_t{kGroups}], plain[std::size_t{kGroups}];
#pragma GCC unroll 16
  for (int u = 0; u < kGroups; ++u) weighted[u] = plain[u] = V::zero();

  if (period < kChunk) {
    // Short windows: each input is read by few steps, and widening it where
    // it is used costs less than storing it first and loading it back.
    accumulate<V, kGroups, V::kFusedMultiplyAdd>(input + i, period, 1.0, weighted, plain);
  } else {
    for (std::int64_t k = 1; k <= period; k += kChunk) {
      const std::int64_t steps = period - k + 1 < kChunk ? period - k + 1 : kChunk;
      widen_chunk<V, kGroups>(input, i, k, steps, widened);
      if constexpr (V::kFusedMultiplyAdd) {
        if (k + steps - 1 <= kLastFusedStep) {
          accumulate_widened<V, kGroups, true>(widened, steps, static_cast<double>(k), weighted,
                                               plain);
          continue;
        }
      }
      accumulate_widened<V, kGroups, false>(widened, steps, static_cast<double>(k), weighted,
                                            plain);
    }
  }
#pragma GCC unroll 16
  for (int u = 0; u < kGroups; ++u)
    finish_lanes<V>(weighted[u], plain[u], output + i + u * V::kLanes);
}

// Full blocks of kGroups groups, then at most one block of each smaller power
// of two; returns the first output not yet done.
template <class V, int kGroups>
std::int64_t window_blocks(const float *input, std::int64_t period, std::int64_t i,
                           std::int64_t end, float *output) {
  for (; end - i >= kGroups * V::kLanes; i += kGroups * V::kLanes)
    window_block<V, kGroups>(input, period, i, output);
  if constexpr (kGroups > 1) return window_blocks<V, kGroups / 2>(input, period, i, end, output);
  return i;
}

// Outputs [first, end); the last few, fewer than a vector, one at a time.
template <class V>
void window_kernel(const float *input, std::int64_t period, std::int64_t first, std::int64_t end,
                   float *output) {
  std::int64_t i = window_blocks<V, V::kGroups>(input, period, first, end, output);
  for (; i < end; ++i) output[i] = window_centroid(input + i, static_cast<std::int32_t>(period));
}

}  // namespace veltrane::kernels
