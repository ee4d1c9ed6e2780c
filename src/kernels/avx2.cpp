// Four lanes of doubles and the fused multiply-add.
#define VELTRANE_ISA avx2
#define VELTRANE_ISA_TARGET "avx2,fma"

#include <immintrin.h>

#include <cstddef>
#include <cstdint>

#include "../isa.h"
#include "kernels.h"
#include "per_window.h"
#include "sliding.h"

VELTRANE_ISA_BEGIN
namespace veltrane::kernels::avx2 {
namespace {

struct Avx2 {
  using Doubles = __m256d;
  using Mask = __m256d;
  static constexpr int kLanes = 4;
  // 8 sums in flight for two pipes of 4-cycle latency. 32-bit code has 8
  // vector registers: 3 groups (6 sums, the position, the input) run 2.1-2.5x
  // faster there than 4, whose sums spill, at periods 10 to 1000 (Wine,
  // 10^4 wide-ranged floats). Widened windows, 64-bit: 6 groups 1.2-1.3x faster
  // than 4 from 4096 outputs at periods 200 and 1000; 7 no better, 8 spill.
  static constexpr int kGroups = sizeof(void *) == 8 ? 4 : 3;
  static constexpr int kWidenedGroups = sizeof(void *) == 8 ? 6 : 3;
  static constexpr bool kFusedMultiplyAdd = true;

  static Doubles zero() { return _mm256_setzero_pd(); }
  static Doubles broadcast(double value) { return _mm256_set1_pd(value); }
  static Doubles load(const double *from) { return _mm256_loadu_pd(from); }
  static void store(double *to, Doubles value) { _mm256_storeu_pd(to, value); }
  static Doubles widen(const float *from) { return _mm256_cvtps_pd(_mm_loadu_ps(from)); }
  static Doubles add(Doubles a, Doubles b) { return _mm256_add_pd(a, b); }
  static Doubles sub(Doubles a, Doubles b) { return _mm256_sub_pd(a, b); }
  static Doubles mul(Doubles a, Doubles b) { return _mm256_mul_pd(a, b); }
  static Doubles mul_add(Doubles a, Doubles b, Doubles c) { return _mm256_fmadd_pd(a, b, c); }
  static Doubles mul_sub_from(Doubles a, Doubles b, Doubles c) {  // c - a b
    return _mm256_fnmadd_pd(a, b, c);
  }
  static Doubles div(Doubles a, Doubles b) { return _mm256_div_pd(a, b); }
  static Doubles negate(Doubles value) { return _mm256_xor_pd(value, _mm256_set1_pd(-0.0)); }
  // Quiet comparisons: a NaN raises nothing.
  static Mask is_nan(Doubles value) { return _mm256_cmp_pd(value, value, _CMP_UNORD_Q); }
  static Mask zero_or_nan(Doubles value) {
    return _mm256_or_pd(_mm256_cmp_pd(value, zero(), _CMP_EQ_OQ), is_nan(value));
  }
  static Mask is_zero(Doubles value) { return _mm256_cmp_pd(value, zero(), _CMP_EQ_OQ); }
  static Mask is_nonzero(Doubles value) { return _mm256_cmp_pd(value, zero(), _CMP_NEQ_UQ); }
  static Mask is_finite_nonzero(Doubles value) {  // 0 < |value| < infinity, quietly
    const Doubles magnitude = _mm256_andnot_pd(_mm256_set1_pd(-0.0), value);
    return _mm256_and_pd(_mm256_cmp_pd(magnitude, zero(), _CMP_GT_OQ),
                         _mm256_cmp_pd(magnitude, _mm256_set1_pd(__builtin_inf()), _CMP_LT_OQ));
  }
  static unsigned bits(Mask mask) { return static_cast<unsigned>(_mm256_movemask_pd(mask)); }
  static Doubles select(Mask mask, Doubles if_set, Doubles if_clear) {
    return _mm256_blendv_pd(if_clear, if_set, mask);
  }
  // Lanes move up by kBy, the top kBy lanes of `before` come in at the bottom.
  template <int kBy>
  static Doubles shift_in(Doubles value, Doubles before) {
    const Doubles by_two = _mm256_permute2f128_pd(before, value, 0x21);
    if constexpr (kBy == 2) return by_two;
    return _mm256_shuffle_pd(by_two, value, 0x5);
  }
  // Lane l of columns[c] is from[l * stride + c], widened (segmented sliding).
  static void widen_columns(const float *from, std::ptrdiff_t stride, Doubles (&columns)[4]) {
    __m128 rows[4];
    for (int l = 0; l < 4; ++l) rows[l] = _mm_loadu_ps(from + l * stride);
    transpose(rows);
    for (int c = 0; c < 4; ++c) columns[c] = _mm256_cvtps_pd(rows[c]);
  }
  // to[l * stride + c] is lane l of columns[c], narrowed.
  static void narrow_store_columns(float *to, std::ptrdiff_t stride, const Doubles (&columns)[4]) {
    __m128 rows[4];
    for (int c = 0; c < 4; ++c) rows[c] = _mm256_cvtpd_ps(columns[c]);
    transpose(rows);
    for (int l = 0; l < 4; ++l) _mm_storeu_ps(to + l * stride, rows[l]);
  }
  // rows[c][l] and rows[l][c] trade places.
  static void transpose(__m128 (&rows)[4]) {
    const __m128 low01 = _mm_unpacklo_ps(rows[0], rows[1]),
                 high01 = _mm_unpackhi_ps(rows[0], rows[1]);
    const __m128 low23 = _mm_unpacklo_ps(rows[2], rows[3]),
                 high23 = _mm_unpackhi_ps(rows[2], rows[3]);
    rows[0] = _mm_movelh_ps(low01, low23);
    rows[1] = _mm_movehl_ps(low23, low01);
    rows[2] = _mm_movelh_ps(high01, high23);
    rows[3] = _mm_movehl_ps(high23, high01);
  }
  static Doubles broadcast_last(Doubles value) { return _mm256_permute4x64_pd(value, 0xFF); }
  static double first(Doubles value) { return _mm256_cvtsd_f64(value); }
  static void narrow_store(float *to, Doubles value) { _mm_storeu_ps(to, _mm256_cvtpd_ps(value)); }
};

}  // namespace

void window(const float *input, std::int32_t period, std::int32_t first, std::int32_t size,
            float *output) {
  window_kernel<Avx2>(input, period, first, size, output);
}

void sliding(const float *input, std::int32_t period, std::int32_t first, std::int32_t size,
             float *output) {
  sliding_kernel<Avx2>(input, period, first, size, output);
}

}  // namespace veltrane::kernels::avx2
VELTRANE_ISA_END
