// Named cases with known answers, written as bit patterns: one table,
// tests/cases.txt, for every suite in every language.
#pragma once

#include <cstdint>
#include <ostream>
#include <span>
#include <string>
#include <vector>

struct Case {
  std::string name;
  std::int32_t period;
  std::vector<float> input;
  std::vector<std::uint32_t> expected;
};

inline void PrintTo(const Case &c, std::ostream *os) { *os << c.name; }

std::span<const Case> named_cases();
