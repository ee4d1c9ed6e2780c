// A chart of a series and the values computed from it, as a self-contained
// SVG document: two panels, one above the other, sharing the x axis (the
// element index). NaN, the infinities and the no-value marker are gaps.
#ifndef VELTRANE_TOOLS_CHART_H
#define VELTRANE_TOOLS_CHART_H

#include <span>
#include <string>
#include <string_view>

struct Panel {
  std::string_view label;
  std::span<const float> series;
};

// The document; both panels' series have the same length. Any number of
// elements draws in time linear in it and gives a document whose size
// depends only on the chart's width.
std::string svg_chart(std::string_view title, const Panel &upper, const Panel &lower);

#endif
