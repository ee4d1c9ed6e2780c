// A chart of a series and the values computed from it, as a self-contained
// SVG document: two panels, one above the other, sharing the x axis (the
// element index). NaN, the infinities and the no-value marker are gaps.
#ifndef VELTRANE_TOOLS_CHART_H
#define VELTRANE_TOOLS_CHART_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "floats.h"

struct Panel {
  std::string_view label;
  const ChunkedFloats &series;
};

// The distance between the ticks of the index axis for a series of `size`
// elements: the least of 1, 2 or 5 times a power of 10 that gives at most
// 10 intervals.
std::uint64_t index_step(std::uint64_t size);

// The labels of the index axis from an index column, kept while the series
// is read: of the elements that can still be a tick, at most about 100.
class TickLabels {
 public:
  // The label of the next element, element `size()`.
  void add(std::string_view label);
  std::size_t size() const { return size_; }
  // The label of a tick of the series as added, nullptr for another element.
  const std::string *find(std::size_t index) const;

 private:
  std::uint64_t spacing_ = 1;  // a power of 10 that divides the final step
  std::size_t size_ = 0;
  std::vector<std::pair<std::size_t, std::string>> labels_;  // by index
};

struct IndexAxisLabels {
  std::string_view name;     // "index", or the index column's
  const TickLabels *labels;  // nullptr: the index numbers
};

// The document; both panels' series have the same length. Any number of
// elements draws in time linear in it and gives a document whose size
// depends only on the chart's width.
std::string svg_chart(std::string_view title, const Panel &upper, const Panel &lower,
                      const IndexAxisLabels &index);

#endif
