// How a window's two sums become an output element: the one step every way
// of computing the sums shares.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include "isa.h"
#include "veltrane.h"

namespace veltrane {

// Overflow at the float store must give infinity, subnormals must exist.
static_assert(std::numeric_limits<float>::is_iec559 && std::numeric_limits<double>::is_iec559);

inline constexpr float kNoValue = std::bit_cast<float>(std::uint32_t{VELTRANE_NO_VALUE_BITS});
static_assert(std::bit_cast<std::uint32_t>(VELTRANE_NO_VALUE) == VELTRANE_NO_VALUE_BITS,
              "the marker's literal and its bit pattern must agree");

// The sign of the default NaN differs between CPUs (and negation flips it),
// so a NaN result is always stored as this one pattern.
inline constexpr float kQuietNaN = std::bit_cast<float>(std::uint32_t{0x7FC00000});

}  // namespace veltrane

VELTRANE_ISA_BEGIN
namespace veltrane {
inline namespace VELTRANE_ISA {

inline float finish(double weighted, double plain) {
  // Quiet comparisons only, and no division here: a zero or NaN sum must
  // raise nothing even when the caller has unmasked floating-point traps.
  if (plain == 0.0 || std::isnan(plain)) return kNoValue;
  const double quotient = -(weighted / plain);
  // NaN is asked of the double, never of the float: a compare of a subnormal
  // float raises x86's denormal-operand flag, and traps where a host unmasks
  // it. No double here is subnormal: a finite sum other than zero lies
  // between 2^-149 and 2^190 in magnitude, and so a finite quotient other
  // than zero between 2^-339 and 2^339.
  if (std::isnan(quotient)) return kQuietNaN;
  // Rounded once to float, in the caller's mode.
  return static_cast<float>(quotient);
}

}  // namespace VELTRANE_ISA
}  // namespace veltrane
VELTRANE_ISA_END
