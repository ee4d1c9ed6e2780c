// The library over a series that arrives a block at a time. An output
// depends only on its own window, so a block computed together with the
// period - 1 elements before it gives the very bits of one call over the
// whole series; memory follows the period and the block, not the length.
#ifndef VELTRANE_TOOLS_STREAM_H
#define VELTRANE_TOOLS_STREAM_H

#include <cstdint>
#include <span>
#include <vector>

class StreamedVeltrane {
 public:
  explicit StreamedVeltrane(std::int32_t period);

  // The outputs of the next elements of the series, valid until the next
  // call. The series may not grow past 2147483647 elements in all.
  std::span<const float> compute(std::span<const float> next);

 private:
  std::int32_t period_;
  std::vector<float> window_;  // the last period - 1 elements so far, then the block
  std::vector<float> output_;
};

#endif
