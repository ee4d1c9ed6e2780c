#include "stream.h"

#include <veltrane.h>

#include <algorithm>
#include <cstddef>

StreamedVeltrane::StreamedVeltrane(std::int32_t period) : period_(period) {}

std::span<const float> StreamedVeltrane::compute(std::span<const float> next) {
  // A period below 1 leaves every element without a value, as one call does.
  const std::size_t kept = period_ > 1 ? static_cast<std::size_t>(period_) - 1 : 0;
  window_.insert(window_.end(), next.begin(), next.end());
  std::span<const float> outputs;
  if (period_ >= 1 && window_.size() >= static_cast<std::size_t>(period_)) {
    output_.resize(window_.size());
    Veltrane(window_.data(), period_, static_cast<std::int32_t>(window_.size()), output_.data());
    outputs = std::span<const float>(output_).last(next.size());
  } else {
    // Fewer than `period` elements so far: all of them are warm-up, so a long
    // period costs no call for each block while its window fills.
    output_.assign(next.size(), VELTRANE_NO_VALUE);
    outputs = output_;
  }
  if (window_.size() > kept)
    window_.erase(window_.begin(), window_.end() - static_cast<std::ptrdiff_t>(kept));
  return outputs;
}
