// Thinning a series to the pixel columns of a chart. Each column keeps, of
// every stretch of drawable values in it, the first, lowest, highest and last
// value, so the line through them covers the same pixels as a line through
// every element, and the size of the drawing follows the width, not the series.
#ifndef VELTRANE_TOOLS_THIN_H
#define VELTRANE_TOOLS_THIN_H

#include <cstddef>
#include <vector>

#include "floats.h"

// NaN, the infinities and the no-value marker are gaps in a chart.
bool is_drawable(float value);

struct Point {
  double index;  // where on the x axis, in elements: the middle of its column
  float value;
  bool operator==(const Point &) const = default;
};

using Polyline = std::vector<Point>;

// The lines to draw for `series` in at most `columns` columns (one column an
// element when the series is no longer): one polyline a stretch without gaps,
// broken wherever a gap stands. Stretches that start and end inside one column
// merge into one vertical line there, a single point where they hold one value.
std::vector<Polyline> thin(const ChunkedFloats &series, std::size_t columns);

#endif
