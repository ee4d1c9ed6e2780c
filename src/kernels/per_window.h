// The per-window kernel, written once for any vector of doubles V. Each lane
// is one output; at step k every lane adds position k of its own window, so
// each lane sums in the definition's own order and gets the definition's bits.
//
// Included by each instruction set's file, which names the set (isa.h): the
// code here is compiled under that set's options, in its namespace.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "../finish.h"
#include "../isa.h"
#include "../window_sums.h"

VELTRANE_ISA_BEGIN
namespace veltrane::kernels::VELTRANE_ISA {

// k * x is exact while k has at most 29 significant bits (a float has 24, a
// double 53): then a fused multiply-add rounds W + k * x once, exactly as the
// definition rounds it after its exact product.
inline constexpr std::int64_t kLastFusedStep = std::int64_t{1} << 29;

inline constexpr double kNoValueWide = kNoValue;  // converts back to the marker exactly
inline constexpr double kQuietNaNWide = kQuietNaN;

// The last step of window_centroid for every lane at once. Sums known to be
// finite (kFiniteSums) skip the NaN handling: their quotient is never NaN.
template <class V, bool kFiniteSums = false>
typename V::Doubles finished(typename V::Doubles weighted, typename V::Doubles plain) {
  const auto marker = V::broadcast(kNoValueWide);
  typename V::Doubles value;
  if constexpr (requires { V::negated_quotient_or; }) {
    value = V::negated_quotient_or(V::is_nonzero_number(plain), weighted, plain, marker);
  } else {
    // Most vectors have every plain sum finite and not zero. Then every input
    // of their windows is finite (an infinite or NaN one makes S infinite or
    // NaN), so |W| < 2^190, and |S| >= 2^-149 (a whole multiple of it): the
    // quotients are finite and the definition's division is all there is.
    const auto divides = kFiniteSums ? V::is_nonzero(plain) : V::is_finite_nonzero(plain);
    if (V::bits(divides) == (1u << V::kLanes) - 1) return V::negate(V::div(weighted, plain));
    const auto no_sum = kFiniteSums ? V::is_zero(plain) : V::zero_or_nan(plain);
    // Those lanes divide by one, never by their zero or NaN, and get the marker
    // before the conversion: their weighted sum may be far beyond the float range.
    const auto divisor = V::select(no_sum, V::broadcast(1.0), plain);
    value = V::select(no_sum, marker, V::negate(V::div(weighted, divisor)));
  }
  if constexpr (!kFiniteSums)
    value = V::select(V::is_nan(value), V::broadcast(kQuietNaNWide), value);
  return value;
}

template <class V, bool kFiniteSums = false>
void finish_lanes(typename V::Doubles weighted, typename V::Doubles plain, float *output) {
  V::narrow_store(output, finished<V, kFiniteSums>(weighted, plain));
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
#if defined(__SSE2__)
      // One load for both uses: left alone, GCC folds it into each of them,
      // and the doubled unaligned loads, not the arithmetic, then set the pace.
      __asm__("" : "+v"(x));
#endif
      add_term<V, kFused>(position, x, weighted[u], plain[u]);
    }
    position = V::add(position, one);  // exact: whole numbers below 2^53
  }
}

// Vectors that can transpose a block of as many groups as lanes.
template <class V>
concept Transposes = requires {
  V::widen_transposed;
};

// Steps kStep .. min(steps, 8) - 1 of eight for a transposed block: lane j of
// group u is output i + u + kLanes j, so at step k group u reads inputs
// i + u - k + 1 + kLanes j. Each group reads the row its predecessor read a
// step before; group 0 reads a new row, the one the last group read, its
// lanes moved up by one and the step's own input (`newest`, widened) in lane 0.
// The rows stay in registers, in a ring whose turn is known when compiling:
// a step costs one lane shift in all, where each group would load its inputs.
template <class V, bool kFused, int kStep = 0>
void transposed_steps(typename V::Doubles (&rows)[std::size_t{V::kLanes}], const double *newest,
                      std::int64_t steps, typename V::Doubles &position,
                      typename V::Doubles (&weighted)[std::size_t{V::kLanes}],
                      typename V::Doubles (&plain)[std::size_t{V::kLanes}]) {
  constexpr int kGroups = V::kLanes;
  constexpr int kFirst = (kGroups - kStep) % kGroups;  // group 0's row
  rows[kFirst] = V::template shift_in<1>(rows[kFirst], V::broadcast(*newest));
#pragma GCC unroll 16
  for (int u = 0; u < kGroups; ++u)
    add_term<V, kFused>(position, rows[(kFirst + u) % kGroups], weighted[u], plain[u]);
  position = V::add(position, V::broadcast(1.0));  // exact: whole numbers below 2^53
  if constexpr (kStep + 1 < kGroups) {
    if (kStep + 1 < steps)
      transposed_steps<V, kFused, kStep + 1>(rows, newest - 1, steps, position, weighted, plain);
  }
}

// `steps` steps from position k onwards; widened[steps - 1] is the newest input.
template <class V, bool kFused>
void accumulate_transposed(typename V::Doubles (&rows)[std::size_t{V::kLanes}],
                           const double *widened, std::int64_t steps, double k,
                           typename V::Doubles (&weighted)[std::size_t{V::kLanes}],
                           typename V::Doubles (&plain)[std::size_t{V::kLanes}]) {
  auto position = V::broadcast(k);
  for (const double *newest = widened + steps - 1; steps > 0;
       steps -= V::kLanes, newest -= V::kLanes)
    transposed_steps<V, kFused>(rows, newest, steps, position, weighted, plain);
}

// A position as a double. It is at most the period, so it converts from 32
// bits: one SSE2 instruction in 32-bit code too, where a 64-bit integer
// would go through the x87 unit.
inline double position_of(std::int64_t k) {
  return static_cast<double>(static_cast<std::int32_t>(k));
}

// A power of two, so that no chunk straddles kLastFusedStep (nor does a
// window shorter than one chunk); small enough that the buffers stay well
// below a page of stack; a multiple of the lanes of any vector.
inline constexpr std::int64_t kWindowChunk = 128;

// Calls chunk(k, steps, kFused) for the chunks of a window in order, each one
// `steps` steps from position k onwards; kFused says whether they may fuse.
template <class V, class Chunk>
void for_each_chunk(std::int64_t period, Chunk &&chunk) {
  for (std::int64_t k = 1; k <= period; k += kWindowChunk) {
    const std::int64_t steps = period - k + 1 < kWindowChunk ? period - k + 1 : kWindowChunk;
    if constexpr (V::kFusedMultiplyAdd) {
      if (k + steps - 1 <= kLastFusedStep) {
        chunk(k, steps, std::true_type{});
        continue;
      }
    }
    chunk(k, steps, std::false_type{});
  }
}

// Outputs i .. i + kLanes * kLanes - 1 in a transposed block. The window is
// taken in chunks of steps whose inputs are widened once.
template <class V>
void transposed_block(const float *input, std::int64_t period, std::int64_t i, float *output) {
  double widened[std::size_t{kWindowChunk}];
  typename V::Doubles rows[std::size_t{V::kLanes}], weighted[std::size_t{V::kLanes}],
      plain[std::size_t{V::kLanes}];
  V::widen_transposed(input + i, rows);
  // The first step moves row 0 up by one lane, then puts input i back in lane 0.
  rows[0] = V::template shift_in<V::kLanes - 1>(V::zero(), rows[0]);
#pragma GCC unroll 16
  for (int u = 0; u < V::kLanes; ++u) weighted[u] = plain[u] = V::zero();

  for_each_chunk<V>(period, [&]<bool kFused>(std::int64_t k, std::int64_t steps,
                                             std::bool_constant<kFused>) {
    // Never fewer than a vector: the inputs after the newest are still the block's.
    widen<V>(input + (i - (k + steps - 1) + 1), steps < V::kLanes ? V::kLanes : steps, widened);
    accumulate_transposed<V, kFused>(rows, widened, steps, position_of(k), weighted, plain);
  });
  typename V::Doubles values[std::size_t{V::kLanes}];
#pragma GCC unroll 16
  for (int u = 0; u < V::kLanes; ++u) values[u] = finished<V>(weighted[u], plain[u]);
  V::narrow_store_transposed(output + i, values);
}

// Outputs i .. i + kGroups * kLanes - 1. The window is taken in chunks of
// steps; each chunk's inputs are widened once and shared by all groups.
template <class V, int kGroups>
void window_block(const float *input, std::int64_t period, std::int64_t i, float *output) {
  // 32-bit code has 8 vector registers, too few for the ring of rows and the
  // sums: there the transposed block is slower (measured).
  if constexpr (kGroups == V::kLanes && Transposes<V> && sizeof(void *) == 8) {
    // Shorter windows are faster without the transposes (measured).
    if (period >= 16) return transposed_block<V>(input, period, i, output);
  }
  constexpr std::int64_t kOutputs = std::int64_t{kGroups} * V::kLanes;
  double widened[std::size_t{kWindowChunk + kOutputs}];

  typename V::Doubles weighted[std::size_t{kGroups}], plain[std::size_t{kGroups}];
#pragma GCC unroll 16
  for (int u = 0; u < kGroups; ++u) weighted[u] = plain[u] = V::zero();

  if (period < kWindowChunk) {
    // Short windows: each input is read by few steps, and widening it where
    // it is used costs less than storing it first and loading it back.
    accumulate<V, kGroups, V::kFusedMultiplyAdd>(input + i, period, 1.0, weighted, plain);
  } else {
    for_each_chunk<V>(
        period, [&]<bool kFused>(std::int64_t k, std::int64_t steps, std::bool_constant<kFused>) {
          const std::int64_t oldest = i - (k + steps - 1) + 1;  // the chunk's lowest input index
          widen<V>(input + oldest, kOutputs + steps - 1, widened);
          accumulate<V, kGroups, kFused>(widened + (i - k + 1 - oldest), steps, position_of(k),
                                         weighted, plain);
        });
  }
#pragma GCC unroll 16
  for (int u = 0; u < kGroups; ++u)
    finish_lanes<V>(weighted[u], plain[u], output + i + u * V::kLanes);
}

// Full blocks of kGroups groups, then of kGroups / 2, and so on down to
// blocks of one group; returns the first output not yet done.
template <class V, int kGroups>
std::int64_t window_blocks(const float *input, std::int64_t period, std::int64_t i,
                           std::int64_t end, float *output) {
  for (; end - i >= kGroups * V::kLanes; i += kGroups * V::kLanes)
    window_block<V, kGroups>(input, period, i, output);
  if constexpr (kGroups > 1) return window_blocks<V, kGroups / 2>(input, period, i, end, output);
  return i;
}

// Outputs [first, end); the last few, fewer than a vector, one at a time.
// Windows of a chunk and more read widened inputs, a plain load a step where
// shorter ones convert, and so may keep another count of groups in flight.
template <class V>
void window_kernel(const float *input, std::int64_t period, std::int64_t first, std::int64_t end,
                   float *output) {
  std::int64_t i = period < kWindowChunk
                       ? window_blocks<V, V::kGroups>(input, period, first, end, output)
                       : window_blocks<V, V::kWidenedGroups>(input, period, first, end, output);
  for (; i < end; ++i) output[i] = window_centroid(input + i, static_cast<std::int32_t>(period));
}

}  // namespace veltrane::kernels::VELTRANE_ISA
VELTRANE_ISA_END
