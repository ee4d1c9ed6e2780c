// Two lanes of doubles in WebAssembly's SIMD128, for a module built with it
// (-msimd128): the whole module is, so no target options are switched here.
#define VELTRANE_ISA simd128

#include <wasm_simd128.h>

#include <cstddef>
#include <cstdint>

#include "kernels.h"
#include "per_window.h"
#include "sliding.h"

namespace veltrane::kernels::simd128 {
namespace {

struct Simd128 {
  using Doubles = v128_t;
  using Mask = v128_t;
  static constexpr int kLanes = 2;
  // Four independent sums hide the add latency, as with SSE2, onto which
  // engines on x86 map these operations one for one. Four for widened
  // inputs too, where SSE2 keeps six: six leave V8 short of registers
  // (measured with bench/wasm.mjs in Node 20: 76 against 47 ns an output
  // at period 200 on wide-ranged data).
  static constexpr int kGroups = 4;
  static constexpr int kWidenedGroups = 4;
  // SIMD128 has no fused multiply-add (only relaxed SIMD, whose results
  // depend on the engine, never used here).
  static constexpr bool kFusedMultiplyAdd = false;

  static Doubles zero() { return wasm_f64x2_const_splat(0.0); }
  static Doubles broadcast(double value) { return wasm_f64x2_splat(value); }
  static Doubles load(const double *from) { return wasm_v128_load(from); }
  static void store(double *to, Doubles value) { wasm_v128_store(to, value); }
  static Doubles widen(const float *from) {
    return wasm_f64x2_promote_low_f32x4(wasm_v128_load64_zero(from));
  }
  static Doubles add(Doubles a, Doubles b) { return wasm_f64x2_add(a, b); }
  static Doubles sub(Doubles a, Doubles b) { return wasm_f64x2_sub(a, b); }
  static Doubles mul(Doubles a, Doubles b) { return wasm_f64x2_mul(a, b); }
  static Doubles div(Doubles a, Doubles b) { return wasm_f64x2_div(a, b); }
  static Doubles negate(Doubles value) { return wasm_f64x2_neg(value); }  // the sign bit only
  static Mask is_nan(Doubles value) { return wasm_f64x2_ne(value, value); }
  static Mask zero_or_nan(Doubles value) { return wasm_v128_or(is_zero(value), is_nan(value)); }
  static Mask is_zero(Doubles value) { return wasm_f64x2_eq(value, zero()); }
  static Mask is_nonzero(Doubles value) { return wasm_f64x2_ne(value, zero()); }  // NaN too
  static Mask is_finite_nonzero(Doubles value) {  // 0 < |value| < infinity
    const Doubles magnitude = wasm_f64x2_abs(value);
    return wasm_v128_and(wasm_f64x2_gt(magnitude, zero()),
                         wasm_f64x2_lt(magnitude, wasm_f64x2_const_splat(__builtin_inf())));
  }
  static unsigned bits(Mask mask) { return wasm_i64x2_bitmask(mask); }
  static Doubles select(Mask mask, Doubles if_set, Doubles if_clear) {
    return wasm_v128_bitselect(if_set, if_clear, mask);
  }
  // Lanes move up by kBy, the top kBy lanes of `before` come in at the bottom.
  template <int kBy>
  static Doubles shift_in(Doubles value, Doubles before) {
    static_assert(kBy == 1, "two lanes move by one");
    return wasm_i64x2_shuffle(before, value, 1, 2);
  }
  // Lane l of columns[c] is from[l * stride + c], widened (segmented sliding).
  static void widen_columns(const float *from, std::ptrdiff_t stride, Doubles (&columns)[4]) {
    const v128_t row0 = wasm_v128_load(from), row1 = wasm_v128_load(from + stride);
    const v128_t low = wasm_i32x4_shuffle(row0, row1, 0, 4, 1, 5);
    const v128_t high = wasm_i32x4_shuffle(row0, row1, 2, 6, 3, 7);
    columns[0] = wasm_f64x2_promote_low_f32x4(low);
    columns[1] = wasm_f64x2_promote_low_f32x4(wasm_i32x4_shuffle(low, low, 2, 3, 2, 3));
    columns[2] = wasm_f64x2_promote_low_f32x4(high);
    columns[3] = wasm_f64x2_promote_low_f32x4(wasm_i32x4_shuffle(high, high, 2, 3, 2, 3));
  }
  // to[l * stride + c] is lane l of columns[c], narrowed. Segments hold
  // positive quotients only, so no NaN needs the library's own pattern here.
  static void narrow_store_columns(float *to, std::ptrdiff_t stride, const Doubles (&columns)[4]) {
    const v128_t first = wasm_i32x4_shuffle(wasm_f32x4_demote_f64x2_zero(columns[0]),
                                            wasm_f32x4_demote_f64x2_zero(columns[1]), 0, 1, 4, 5);
    const v128_t second = wasm_i32x4_shuffle(wasm_f32x4_demote_f64x2_zero(columns[2]),
                                             wasm_f32x4_demote_f64x2_zero(columns[3]), 0, 1, 4, 5);
    wasm_v128_store(to, wasm_i32x4_shuffle(first, second, 0, 2, 4, 6));
    wasm_v128_store(to + stride, wasm_i32x4_shuffle(first, second, 1, 3, 5, 7));
  }
  static Doubles broadcast_last(Doubles value) { return wasm_i64x2_shuffle(value, value, 1, 1); }
  static double first(Doubles value) { return wasm_f64x2_extract_lane(value, 0); }
  // The conversion may give any NaN (WebAssembly leaves a NaN's sign and
  // payload to the engine), so every NaN is stored as the library's own.
  static void narrow_store(float *to, Doubles value) {
    const v128_t narrow = wasm_f32x4_demote_f64x2_zero(value);
    const v128_t nan = wasm_f32x4_ne(narrow, narrow);
    wasm_v128_store64_lane(
        to, wasm_v128_bitselect(wasm_i32x4_const_splat(0x7FC00000), narrow, nan), 0);
  }
};

}  // namespace

void window(const float *input, std::int32_t period, std::int32_t first, std::int32_t size,
            float *output) {
  window_kernel<Simd128>(input, period, first, size, output);
}

void sliding(const float *input, std::int32_t period, std::int32_t first, std::int32_t size,
             float *output) {
  sliding_kernel<Simd128>(input, period, first, size, output);
}

}  // namespace veltrane::kernels::simd128
