// Named cases with known answers, written as bit patterns (inputs as exact
// hexadecimal literals): one table for every test that wants them.
#pragma once

#include <cstdint>
#include <ostream>
#include <span>
#include <vector>

struct Case {
  const char *name;
  std::int32_t period;
  std::vector<float> input;
  std::vector<std::uint32_t> expected;
};

inline void PrintTo(const Case &c, std::ostream *os) { *os << c.name; }

std::span<const Case> named_cases();
