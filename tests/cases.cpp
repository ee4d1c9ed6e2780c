#include "cases.h"

#include <cstdint>
#include <limits>
#include <span>
#include <vector>

#include "bits.h"
#include "veltrane.h"

namespace {

constexpr std::uint32_t M = kMarkerBits;
constexpr std::uint32_t kNaN = kQuietNaNBits;
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kInputNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kMarker = VELTRANE_NO_VALUE;
constexpr float k3e38 = float_of(0x7F61B1E6);  // the float nearest 3e38
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();

const Case kCases[] = {
    // Window 3,2,1 at positions 1,2,3: W = 10, S = 6.
    {"increasing", 3, {1, 2, 3, 4, 5}, {M, M, 0xBFD55555 /* -10/6 */, 0xBFE38E39, 0xBFEAAAAB}},
    {"constant_period_4", 4, {7, 7, 7, 7, 7}, {M, M, M, 0xC0200000 /* -2.5 */, 0xC0200000}},
    {"constant_negative", 2, {-0x1.8p-3f, -0x1.8p-3f}, {M, 0xBFC00000 /* -1.5 */}},
    {"constant_period_10",
     10,
     {0x1.99999ap-4f, 0x1.99999ap-4f, 0x1.99999ap-4f, 0x1.99999ap-4f, 0x1.99999ap-4f,
      0x1.99999ap-4f, 0x1.99999ap-4f, 0x1.99999ap-4f, 0x1.99999ap-4f, 0x1.99999ap-4f},
     {M, M, M, M, M, M, M, M, M, 0xC0B00000 /* -5.5 */}},
    {"period_1",
     1,
     {3, -0.0f, 0.0f, kInputNaN, kInf, -kInf, 0x1p-149f},
     {0xBF800000, M, M, M, kNaN, kNaN, 0xBF800000}},
    {"period_0", 0, {1, 2, 3}, {M, M, M}},
    {"period_negative", -1, {1, 2, 3}, {M, M, M}},
    {"period_int32_min", kMin, {1, 2, 3}, {M, M, M}},
    {"period_int32_max", kMax, {1, 2, 3}, {M, M, M}},
    {"period_above_size", 4, {1, 2, 3}, {M, M, M}},
    {"period_equals_size", 3, {1, 2, 3}, {M, M, 0xBFD55555}},
    {"period_equals_size_zero_sum", 5, {1, 2, -3, 4, -4}, {M, M, M, M, M}},
    {"single_element", 1, {2}, {0xBF800000}},
    {"mixed_sign", 2, {2, -1}, {M, 0xC0400000 /* -3 */}},
    {"exact_cancellation", 2, {1, -1}, {M, M}},
    {"signed_zero_sums", 2, {0.0f, -0.0f, -0.0f, 0.0f}, {M, M, M, M}},
    // W cancels to zero: the result is a zero of the sign opposite to S's.
    {"weighted_sum_zero_positive_sum", 2, {-1, 2}, {M, 0x80000000}},
    {"weighted_sum_zero_negative_sum", 2, {1, -2}, {M, 0x00000000}},
    {"nan_in_window", 2, {1, kInputNaN, 2, 3}, {M, M, M, 0xBFB33333 /* -7/5 */}},
    {"nan_with_infinity", 2, {kInf, kInputNaN}, {M, M}},
    {"negative_nan_input", 1, {float_of(0xFFC00001)}, {M}},
    // Infinities of one sign give NaN whatever else the window holds; of both signs, S is NaN.
    {"infinities", 3, {1, kInf, 2, -kInf, 5, -kInf}, {M, M, kNaN, M, kNaN, kNaN}},
    {"infinities_same_sign", 2, {kInf, kInf, -kInf, -kInf}, {M, kNaN, M, kNaN}},
    {"marker_is_an_ordinary_input", 2, {kMarker, kMarker}, {M, 0xBFC00000 /* -1.5 */}},
    {"largest_finite_inputs", 2, {float_of(0x7F7FFFFF), float_of(0x7F7FFFFF)}, {M, 0xBFC00000}},
    {"subnormal_inputs", 2, {0x1p-149f, 0x1p-149f}, {M, 0xBFC00000}},
    // W / S = 1 + 2^-24 exactly: a tie, rounded to even.
    {"store_ties_to_even", 2, {1, 0x1.fffffep23f}, {M, 0xBF800000 /* -1 */}},
    {"subnormal_result", 3, {0x1p-149f, 1, -2}, {M, M, 0x00000003 /* 3 x 2^-149 */}},
    // Negated quotient 2^128 / (1 + 3 x 2^-26): above the largest float, below the overflow bound.
    {"just_below_overflow", 4, {0x1p-28f, 0x1.8p-53f, -0x1p100f, 0x1p100f}, {M, M, M, 0x7F7FFFFF}},
    {"overflow", 4, {0x1p-28f, 0x1p-54f, -0x1p100f, 0x1p100f}, {M, M, M, 0x7F800000}},
    // 2^60 + 1 rounds to 2^60 in double before -2^60 is added: S = 0.
    {"double_not_wider_accumulators", 3, {-0x1p60f, 1, 0x1p60f}, {M, M, M}},
    // Newest first: the large values cancel before the tiny one is added ...
    {"summation_order_newest_first", 3, {0x1p-149f, -k3e38, k3e38}, {M, M, 0x7F800000}},
    {"summation_order_negative_overflow", 3, {-0x1p-149f, -k3e38, k3e38}, {M, M, 0xFF800000}},
    // ... and in reverse the tiny one is lost, leaving S = 0.
    {"summation_order_reversed", 3, {k3e38, -k3e38, 0x1p-149f}, {M, M, M}},
};

}  // namespace

std::span<const Case> named_cases() { return kCases; }
