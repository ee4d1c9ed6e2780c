// The four rounding modes, and a way to run code under one of them.
#pragma once

#include <gtest/gtest.h>

#include <cfenv>
#include <ostream>

struct RoundingMode {
  int mode;
  const char *name;
};
inline constexpr RoundingMode kRoundingModes[] = {{FE_TONEAREST, "to_nearest"},
                                                  {FE_UPWARD, "upward"},
                                                  {FE_DOWNWARD, "downward"},
                                                  {FE_TOWARDZERO, "toward_zero"}};

inline void PrintTo(const RoundingMode &m, std::ostream *os) { *os << m.name; }

// Runs `body` with the rounding mode set, restoring round-to-nearest after.
template <typename Body>
void with_rounding(int mode, Body body) {
  ASSERT_EQ(std::fesetround(mode), 0);
  body();
  std::fesetround(FE_TONEAREST);
}
