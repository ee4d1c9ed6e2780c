#include "thin.h"

#include <veltrane.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>

namespace {

struct Sample {
  std::size_t index;
  float value;
};

// The extremes of a run of drawable values, and where they occur.
class Extremes {
 public:
  bool empty() const { return empty_; }

  void add(std::size_t index, float value) {
    const Sample sample{index, value};
    if (empty_) {
      first_ = last_ = lowest_ = highest_ = sample;
      empty_ = false;
      return;
    }
    last_ = sample;
    if (value < lowest_.value) lowest_ = sample;
    if (value > highest_.value) highest_ = sample;
  }

  // Takes in the range of another run that lies after this one.
  void add_range_of(const Extremes &other) {
    const bool lowest_first = other.lowest_.index < other.highest_.index;
    const Sample &earlier = lowest_first ? other.lowest_ : other.highest_;
    const Sample &later = lowest_first ? other.highest_ : other.lowest_;
    add(earlier.index, earlier.value);
    add(later.index, later.value);
  }

  // Appends the extremes in the order they occur, each once, at x = `index`.
  void append_to(Polyline &line, double index) const {
    std::array<Sample, 4> samples{first_, lowest_, highest_, last_};
    std::sort(samples.begin(), samples.end(),
              [](const Sample &a, const Sample &b) { return a.index < b.index; });
    const auto end =
        std::unique(samples.begin(), samples.end(),
                    [](const Sample &a, const Sample &b) { return a.index == b.index; });
    for (auto sample = samples.begin(); sample != end; ++sample)
      line.push_back({index, sample->value});
  }

 private:
  bool empty_ = true;
  Sample first_{}, last_{}, lowest_{}, highest_{};
};

}  // namespace

bool is_drawable(float value) {
  return std::isfinite(value) && std::bit_cast<std::uint32_t>(value) != VELTRANE_NO_VALUE_BITS;
}

std::vector<Polyline> thin(const ChunkedFloats &series, std::size_t columns) {
  std::vector<Polyline> lines;
  std::vector<Polyline> within_a_column;  // kept apart: lines.back() is the open line
  bool open = false;                      // the previous element is drawable and ends lines.back()
  const std::uint64_t size = series.size();
  const std::uint64_t buckets = std::min<std::uint64_t>(size, columns);
  for (std::uint64_t bucket = 0; bucket < buckets; ++bucket) {
    const auto begin = static_cast<std::size_t>(bucket * size / buckets);
    const auto end = static_cast<std::size_t>((bucket + 1) * size / buckets);
    const double middle = static_cast<double>(begin + end - 1) / 2;
    Extremes run, enclosed;
    bool continues = false;  // the run goes on from the previous column's line
    for (std::size_t i = begin; i < end; ++i) {
      const float value = series[i];
      if (!is_drawable(value)) {
        if (!run.empty()) {
          if (continues)
            run.append_to(lines.back(), middle);
          else
            enclosed.add_range_of(run);
          run = {};
        }
        open = false;
        continue;
      }
      if (run.empty()) continues = open;
      run.add(i, value);
      open = true;
    }
    if (!run.empty()) {  // it may go on in the next column
      if (!continues) lines.emplace_back();
      run.append_to(lines.back(), middle);
    }
    if (!enclosed.empty()) enclosed.append_to(within_a_column.emplace_back(), middle);
  }
  lines.insert(lines.end(), within_a_column.begin(), within_a_column.end());
  return lines;
}
