// Floats kept in chunks of one size: growing never copies what is stored,
// so a long series takes its 4 bytes an element and no more.
#ifndef VELTRANE_TOOLS_FLOATS_H
#define VELTRANE_TOOLS_FLOATS_H

#include <cstddef>
#include <memory>
#include <span>
#include <vector>

class ChunkedFloats {
 public:
  ChunkedFloats() = default;
  explicit ChunkedFloats(std::span<const float> values) { append(values); }

  void append(std::span<const float> values) {
    for (const float value : values) {
      if (size_ % kChunk == 0) chunks_.push_back(std::make_unique_for_overwrite<float[]>(kChunk));
      chunks_.back()[size_ % kChunk] = value;
      ++size_;
    }
  }
  std::size_t size() const { return size_; }
  float operator[](std::size_t i) const { return chunks_[i / kChunk][i % kChunk]; }

 private:
  static constexpr std::size_t kChunk = 1 << 16;  // 256 KiB
  std::vector<std::unique_ptr<float[]>> chunks_;
  std::size_t size_ = 0;
};

#endif
