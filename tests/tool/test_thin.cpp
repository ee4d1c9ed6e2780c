// Thinning for the chart: the line breaks exactly where the gaps are, and a
// long series keeps its extremes in a drawing the size of the chart's width;
// and the index labels kept for the ticks of the index axis.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "chart.h"
#include "thin.h"
#include "veltrane.h"

// For readable failures; found by argument-dependent lookup beside Point.
void PrintTo(const Point &point, std::ostream *os) {
  *os << '(' << point.index << ", " << point.value << ')';
}

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

TEST(Thin, ShortSeriesBreaksAtEveryGap) {
  const std::vector<float> series{1, kNaN, 2, 3, kInf, VELTRANE_NO_VALUE, 4, -kInf, 5, 6, 7};
  const std::vector<Polyline> expected{
      {{0, 1}}, {{2, 2}, {3, 3}}, {{6, 4}}, {{8, 5}, {9, 6}, {10, 7}}};
  EXPECT_EQ(thin(ChunkedFloats(series), 100), expected);
}

TEST(Thin, GapsOnlyGiveNoLines) {
  const std::vector<float> series{kNaN, VELTRANE_NO_VALUE, kInf};
  EXPECT_TRUE(thin(ChunkedFloats(series), 100).empty());
  EXPECT_TRUE(thin(ChunkedFloats(), 100).empty());
}

// Ten elements a column: the line leaves off in the column before the gap
// and starts again in the column that holds its end.
TEST(Thin, GapInsideAColumnBreaksTheLineThere) {
  std::vector<float> series(10000, 1);
  std::fill(series.begin() + 5000, series.begin() + 5003, kNaN);
  const std::vector<Polyline> lines = thin(ChunkedFloats(series), 1000);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].front().index, 4.5);
  EXPECT_EQ(lines[0].back().index, 4994.5);
  EXPECT_EQ(lines[1].front().index, 5004.5);
  EXPECT_EQ(lines[1].back().index, 9994.5);
}

// Stretches that begin and end in one column merge into one vertical line
// from their lowest to their highest value.
TEST(Thin, StretchesWithinOneColumnMergeIntoOneLine) {
  const std::vector<float> series{kNaN, 1, kNaN, 5, 2, kNaN, 3, kNaN, kNaN, kNaN};
  const std::vector<Polyline> expected{{{4.5, 1}, {4.5, 5}, {4.5, 3}}};
  EXPECT_EQ(thin(ChunkedFloats(series), 1), expected);
}

TEST(Thin, MillionElementsKeepExtremesInFourPointsAColumn) {
  constexpr std::size_t kColumns = 1000;
  std::vector<float> series(1'000'000);
  for (std::size_t i = 0; i < series.size(); ++i)
    series[i] = static_cast<float>(std::sin(static_cast<double>(i) / 5000));
  series[123'457] = 10;
  series[876'543] = -10;
  const std::vector<Polyline> lines = thin(ChunkedFloats(series), kColumns);
  ASSERT_EQ(lines.size(), 1u);
  const Polyline &line = lines[0];
  EXPECT_LE(line.size(), 4 * kColumns);
  const auto [lowest, highest] = std::minmax_element(
      line.begin(), line.end(), [](const Point &a, const Point &b) { return a.value < b.value; });
  EXPECT_EQ(lowest->value, -10);
  EXPECT_EQ(highest->value, 10);
  EXPECT_TRUE(std::is_sorted(line.begin(), line.end(),
                             [](const Point &a, const Point &b) { return a.index < b.index; }));
}

// The index labels kept while a series is read: whatever its final length,
// every tick of the index axis has its own element's label.
TEST(TickLabels, EveryTickOfAnyLengthHasItsLabel) {
  for (const std::size_t size : {1u, 9u, 10u, 11u, 20u, 21u, 99u, 100u, 101u, 1860u, 123457u}) {
    TickLabels labels;
    for (std::size_t i = 0; i < size; ++i) labels.add("day " + std::to_string(i));
    const std::uint64_t step = index_step(size);
    EXPECT_LE(size, 10 * step) << size;
    for (std::size_t tick = 0; tick < size; tick += step) {
      const std::string *label = labels.find(tick);
      ASSERT_NE(label, nullptr) << "tick " << tick << " of " << size;
      EXPECT_EQ(*label, "day " + std::to_string(tick));
    }
  }
}

}  // namespace
