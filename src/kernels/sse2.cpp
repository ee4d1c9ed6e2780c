// Two lanes of doubles: the baseline every x86 caller has, 32-bit ones included.
#define VELTRANE_ISA sse2

#include <immintrin.h>

#include <cstddef>
#include <cstdint>

#include "kernels.h"
#include "per_window.h"
#include "sliding.h"

namespace veltrane::kernels::sse2 {
namespace {

struct Sse2 {
  using Doubles = __m128d;
  using Mask = __m128d;
  static constexpr int kLanes = 2;
  // Four independent sums hide the add latency. In 32-bit code 3 groups, for
  // 8 registers, were 5-10% slower than 4 (Wine, 10^2 to 10^4 elements,
  // periods 1 to 20). Widened windows, 64-bit: 6 groups 1.2-1.25x faster than
  // 4 at periods 200 and 1000 (256 and 32768 outputs); 7 no better, 8 spill.
  static constexpr int kGroups = 4;
  static constexpr int kWidenedGroups = sizeof(void *) == 8 ? 6 : 4;
  static constexpr bool kFusedMultiplyAdd = false;

  static Doubles zero() { return _mm_setzero_pd(); }
  static Doubles broadcast(double value) { return _mm_set1_pd(value); }
  static Doubles load(const double *from) { return _mm_loadu_pd(from); }
  static void store(double *to, Doubles value) { _mm_storeu_pd(to, value); }
  static Doubles widen(const float *from) {
    return _mm_cvtps_pd(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(from))));
  }
  static Doubles add(Doubles a, Doubles b) { return _mm_add_pd(a, b); }
  static Doubles sub(Doubles a, Doubles b) { return _mm_sub_pd(a, b); }
  static Doubles mul(Doubles a, Doubles b) { return _mm_mul_pd(a, b); }
  static Doubles div(Doubles a, Doubles b) { return _mm_div_pd(a, b); }
  static Doubles negate(Doubles value) { return _mm_xor_pd(value, _mm_set1_pd(-0.0)); }
  // Quiet comparisons: a NaN raises nothing.
  static Mask is_nan(Doubles value) { return _mm_cmpunord_pd(value, value); }
  static Mask zero_or_nan(Doubles value) {
    return _mm_or_pd(_mm_cmpeq_pd(value, zero()), is_nan(value));
  }
  static Mask is_zero(Doubles value) { return _mm_cmpeq_pd(value, zero()); }
  static Mask is_nonzero(Doubles value) { return _mm_cmpneq_pd(value, zero()); }
  // Only quiet comparisons exist for this in SSE2: ordered, not zero, not infinite.
  static Mask is_finite_nonzero(Doubles value) {
    const Doubles magnitude = _mm_andnot_pd(_mm_set1_pd(-0.0), value);
    return _mm_and_pd(_mm_and_pd(_mm_cmpeq_pd(value, value), is_nonzero(value)),
                      _mm_cmpneq_pd(magnitude, _mm_set1_pd(__builtin_inf())));
  }
  static unsigned bits(Mask mask) { return static_cast<unsigned>(_mm_movemask_pd(mask)); }
  static Doubles select(Mask mask, Doubles if_set, Doubles if_clear) {
    return _mm_or_pd(_mm_and_pd(mask, if_set), _mm_andnot_pd(mask, if_clear));
  }
  // Lanes move up by kBy, the top kBy lanes of `before` come in at the bottom.
  template <int kBy>
  static Doubles shift_in(Doubles value, Doubles before) {
    static_assert(kBy == 1, "two lanes move by one");
    return _mm_shuffle_pd(before, value, 0x1);
  }
  // Lane l of columns[c] is from[l * stride + c], widened (segmented sliding).
  static void widen_columns(const float *from, std::ptrdiff_t stride, Doubles (&columns)[4]) {
    const __m128 row0 = _mm_loadu_ps(from), row1 = _mm_loadu_ps(from + stride);
    const __m128 low = _mm_unpacklo_ps(row0, row1), high = _mm_unpackhi_ps(row0, row1);
    columns[0] = _mm_cvtps_pd(low);
    columns[1] = _mm_cvtps_pd(_mm_movehl_ps(low, low));
    columns[2] = _mm_cvtps_pd(high);
    columns[3] = _mm_cvtps_pd(_mm_movehl_ps(high, high));
  }
  // to[l * stride + c] is lane l of columns[c], narrowed.
  static void narrow_store_columns(float *to, std::ptrdiff_t stride, const Doubles (&columns)[4]) {
    const __m128 first = _mm_movelh_ps(_mm_cvtpd_ps(columns[0]), _mm_cvtpd_ps(columns[1]));
    const __m128 second = _mm_movelh_ps(_mm_cvtpd_ps(columns[2]), _mm_cvtpd_ps(columns[3]));
    _mm_storeu_ps(to, _mm_shuffle_ps(first, second, _MM_SHUFFLE(2, 0, 2, 0)));
    _mm_storeu_ps(to + stride, _mm_shuffle_ps(first, second, _MM_SHUFFLE(3, 1, 3, 1)));
  }
  static Doubles broadcast_last(Doubles value) { return _mm_unpackhi_pd(value, value); }
  static double first(Doubles value) { return _mm_cvtsd_f64(value); }
  static void narrow_store(float *to, Doubles value) {
    _mm_storel_epi64(reinterpret_cast<__m128i *>(to), _mm_castps_si128(_mm_cvtpd_ps(value)));
  }
};

}  // namespace

void window(const float *input, std::int32_t period, std::int32_t first, std::int32_t size,
            float *output) {
  window_kernel<Sse2>(input, period, first, size, output);
}

void sliding(const float *input, std::int32_t period, std::int32_t first, std::int32_t size,
             float *output) {
  sliding_kernel<Sse2>(input, period, first, size, output);
}

void sliding(const float *input, std::int32_t period, std::int32_t first, std::int32_t size,
             float *output, WindowChoice choose) {
  sliding_kernel<Sse2>(input, period, first, size, output, [&](std::int64_t from, std::int64_t to) {
    choose(from, to)(input, period, static_cast<std::int32_t>(from), static_cast<std::int32_t>(to),
                     output);
  });
}

}  // namespace veltrane::kernels::sse2
