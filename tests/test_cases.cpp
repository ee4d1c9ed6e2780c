// Each named case is checked against the library and, so that the
// differential tests' yardstick is known to be right, the reference.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "bits.h"
#include "cases.h"
#include "library.h"
#include "reference.h"
#include "veltrane.h"

namespace {

class NamedCase : public testing::TestWithParam<Case> {};

TEST_P(NamedCase, Library) {
  const Case &c = GetParam();
  EXPECT_EQ(bits_of(library(c.input, c.period)), c.expected);
}

TEST_P(NamedCase, Reference) {
  const Case &c = GetParam();
  EXPECT_EQ(bits_of(reference(c.input, c.period)), c.expected);
}

// No prefix: the case names are long enough for ctest's lines.
INSTANTIATE_TEST_SUITE_P(, NamedCase, testing::ValuesIn(named_cases()),
                         [](const testing::TestParamInfo<Case> &test) {
                           return std::string(test.param.name);
                         });

}  // namespace
