// Eight lanes of doubles, using AVX-512F instructions only.
#define VELTRANE_ISA avx512
#define VELTRANE_ISA_TARGET "avx512f,avx2,fma"

#include <immintrin.h>

#include <cstdint>

#include "../isa.h"
#include "kernels.h"

// GCC 12's AVX-512 intrinsics pass an undefined vector as the unused merge
// source, and then warn about it being uninitialised (GCC bug 105593).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include "per_window.h"
#include "sliding.h"

VELTRANE_ISA_BEGIN
namespace veltrane::kernels::avx512 {
namespace {

struct Avx512 {
  using Doubles = __m512d;
  using Mask = __mmask8;
  static constexpr int kLanes = 8;
  // 16 sums in flight for two pipes of 4-cycle latency. 32-bit code has 8
  // vector registers: 3 groups (6 sums, the position, the input) run 1.1-1.25x
  // faster there than 8 at periods 4 and 10, 1.4-1.5x at 20 to 1000; 4 spill,
  // 1.2-1.9x slower than 3 (Wine, 10^4 and 10^5 wide-ranged floats).
  static constexpr int kGroups = sizeof(void *) == 8 ? 8 : 3;
  static constexpr int kWidenedGroups = kGroups;
  static constexpr bool kFusedMultiplyAdd = true;

  static Doubles zero() { return _mm512_setzero_pd(); }
  static Doubles broadcast(double value) { return _mm512_set1_pd(value); }
  static Doubles load(const double *from) { return _mm512_loadu_pd(from); }
  static void store(double *to, Doubles value) { _mm512_storeu_pd(to, value); }
  static Doubles widen(const float *from) { return _mm512_cvtps_pd(_mm256_loadu_ps(from)); }
  // Lane j of rows[c] takes from[c + 8 j].
  static void widen_transposed(const float *from, Doubles (&rows)[8]) {
    __m256 narrow[8];
    for (int j = 0; j < 8; ++j) narrow[j] = _mm256_loadu_ps(from + 8 * j);
    transpose(narrow);
    for (int c = 0; c < 8; ++c) rows[c] = _mm512_cvtps_pd(narrow[c]);
  }
  // Lane j of values[c] goes to to[c + 8 j].
  static void narrow_store_transposed(float *to, const Doubles (&values)[8]) {
    __m256 narrow[8];
    for (int c = 0; c < 8; ++c) narrow[c] = _mm512_cvtpd_ps(values[c]);
    transpose(narrow);
    for (int j = 0; j < 8; ++j) _mm256_storeu_ps(to + 8 * j, narrow[j]);
  }
  // rows[c][j] and rows[j][c] trade places.
  static void transpose(__m256 (&rows)[8]) {
    __m256 pairs[8], quads[8];
    for (int r = 0; r < 8; r += 2) {
      pairs[r] = _mm256_unpacklo_ps(rows[r], rows[r + 1]);
      pairs[r + 1] = _mm256_unpackhi_ps(rows[r], rows[r + 1]);
    }
    for (int r = 0; r < 8; r += 4) {
      for (int half = 0; half < 2; ++half) {
        quads[r + 2 * half] = _mm256_shuffle_ps(pairs[r + half], pairs[r + 2 + half], 0x44);
        quads[r + 2 * half + 1] = _mm256_shuffle_ps(pairs[r + half], pairs[r + 2 + half], 0xEE);
      }
    }
    for (int c = 0; c < 4; ++c) {
      rows[c] = _mm256_permute2f128_ps(quads[c], quads[c + 4], 0x20);
      rows[c + 4] = _mm256_permute2f128_ps(quads[c], quads[c + 4], 0x31);
    }
  }
  // Lane l of columns[c] is from[l * stride + c], widened (segmented sliding):
  // rows l and l + 4 share a vector, one in each half, so that the in-half
  // transpose of four of them gives each column's eight rows in order.
  static void widen_columns(const float *from, std::ptrdiff_t stride, Doubles (&columns)[4]) {
    __m256 rows[4];
    for (int l = 0; l < 4; ++l)
      rows[l] = _mm256_loadu2_m128(from + (l + 4) * stride, from + l * stride);
    transpose_halves(rows);
    for (int c = 0; c < 4; ++c) columns[c] = _mm512_cvtps_pd(rows[c]);
  }
  // to[l * stride + c] is lane l of columns[c], narrowed.
  static void narrow_store_columns(float *to, std::ptrdiff_t stride, const Doubles (&columns)[4]) {
    __m256 rows[4];
    for (int c = 0; c < 4; ++c) rows[c] = _mm512_cvtpd_ps(columns[c]);
    transpose_halves(rows);
    for (int l = 0; l < 4; ++l)
      _mm256_storeu2_m128(to + (l + 4) * stride, to + l * stride, rows[l]);
  }
  // In each 128-bit half, element c of rows[l] and element l of rows[c] trade places.
  static void transpose_halves(__m256 (&rows)[4]) {
    const __m256 low01 = _mm256_unpacklo_ps(rows[0], rows[1]),
                 high01 = _mm256_unpackhi_ps(rows[0], rows[1]);
    const __m256 low23 = _mm256_unpacklo_ps(rows[2], rows[3]),
                 high23 = _mm256_unpackhi_ps(rows[2], rows[3]);
    rows[0] = _mm256_shuffle_ps(low01, low23, _MM_SHUFFLE(1, 0, 1, 0));
    rows[1] = _mm256_shuffle_ps(low01, low23, _MM_SHUFFLE(3, 2, 3, 2));
    rows[2] = _mm256_shuffle_ps(high01, high23, _MM_SHUFFLE(1, 0, 1, 0));
    rows[3] = _mm256_shuffle_ps(high01, high23, _MM_SHUFFLE(3, 2, 3, 2));
  }
  static Doubles add(Doubles a, Doubles b) { return _mm512_add_pd(a, b); }
  static Doubles sub(Doubles a, Doubles b) { return _mm512_sub_pd(a, b); }
  static Doubles mul(Doubles a, Doubles b) { return _mm512_mul_pd(a, b); }
  static Doubles mul_add(Doubles a, Doubles b, Doubles c) { return _mm512_fmadd_pd(a, b, c); }
  static Doubles mul_sub_from(Doubles a, Doubles b, Doubles c) {  // c - a b
    return _mm512_fnmadd_pd(a, b, c);
  }
  static Doubles div(Doubles a, Doubles b) { return _mm512_div_pd(a, b); }
  static Doubles negate(Doubles value) {  // integer xor: the double one needs AVX-512DQ
    return _mm512_castsi512_pd(
        _mm512_xor_si512(_mm512_castpd_si512(value), _mm512_set1_epi64(INT64_MIN)));
  }
  // Quiet comparisons: a NaN raises nothing.
  static Mask is_nan(Doubles value) { return _mm512_cmp_pd_mask(value, value, _CMP_UNORD_Q); }
  // Neither zero nor NaN.
  static Mask is_nonzero_number(Doubles value) {
    return _mm512_cmp_pd_mask(value, zero(), _CMP_NEQ_OQ);
  }
  // -(a / b) in the lanes of `divide`; `otherwise` in the rest, which divide
  // nothing and so raise nothing. Two operations fewer than selecting twice.
  static Doubles negated_quotient_or(Mask divide, Doubles a, Doubles b, Doubles otherwise) {
    return negate(_mm512_mask_div_pd(negate(otherwise), divide, a, b));
  }
  static Mask is_zero(Doubles value) { return _mm512_cmp_pd_mask(value, zero(), _CMP_EQ_OQ); }
  static unsigned bits(Mask mask) { return mask; }
  static Doubles select(Mask mask, Doubles if_set, Doubles if_clear) {
    return _mm512_mask_blend_pd(mask, if_clear, if_set);
  }
  // Lanes move up by kBy, the top kBy lanes of `before` come in at the bottom.
  template <int kBy>
  static Doubles shift_in(Doubles value, Doubles before) {
    return _mm512_castsi512_pd(
        _mm512_alignr_epi64(_mm512_castpd_si512(value), _mm512_castpd_si512(before), 8 - kBy));
  }
  static Doubles broadcast_last(Doubles value) {
    return _mm512_permutexvar_pd(_mm512_set1_epi64(7), value);
  }
  static double first(Doubles value) { return _mm512_cvtsd_f64(value); }
  static void narrow_store(float *to, Doubles value) {
    _mm256_storeu_ps(to, _mm512_cvtpd_ps(value));
  }
};

}  // namespace

void window(const float *input, std::int32_t period, std::int32_t first, std::int32_t size,
            float *output) {
  window_kernel<Avx512>(input, period, first, size, output);
}

void sliding(const float *input, std::int32_t period, std::int32_t first, std::int32_t size,
             float *output) {
  sliding_kernel<Avx512>(input, period, first, size, output);
}

}  // namespace veltrane::kernels::avx512
VELTRANE_ISA_END

#pragma GCC diagnostic pop
