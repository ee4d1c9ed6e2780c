// What the fuzz targets share: reading their bytes, and stopping, with what
// differs, where the code under test is wrong.
#pragma once

#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <vector>

// Takes the fuzzer's bytes in order; past their end, zeros.
class Bytes {
 public:
  Bytes(const std::uint8_t *data, std::size_t size) : data_(data), size_(size) {}

  template <typename T>
  T next() {
    unsigned char raw[sizeof(T)] = {};
    for (unsigned char &byte : raw)
      if (at_ < size_) byte = data_[at_++];
    return std::bit_cast<T>(raw);
  }
  std::span<const std::uint8_t> rest() const { return {data_ + at_, size_ - at_}; }

 private:
  const std::uint8_t *data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

// A finding: libFuzzer keeps the input that stopped it.
[[noreturn]] inline void finding(const char *what, std::size_t at, std::uint32_t got,
                                 std::uint32_t expected) {
  std::fprintf(stderr, "%s at element %zu: 0x%08x, expected 0x%08x\n", what, at,
               static_cast<unsigned>(got), static_cast<unsigned>(expected));
  std::abort();
}

// Stops unless the two series have the same bits, element by element.
inline void require_same_bits(const char *what, std::span<const float> got,
                              std::span<const float> expected) {
  if (got.size() != expected.size())
    finding(what, got.size(), static_cast<std::uint32_t>(got.size()),
            static_cast<std::uint32_t>(expected.size()));
  for (std::size_t i = 0; i < got.size(); ++i) {
    const auto a = std::bit_cast<std::uint32_t>(got[i]), b = std::bit_cast<std::uint32_t>(expected[i]);
    if (a != b) finding(what, i, a, b);
  }
}

// Floats from bytes: their bit patterns (NaN, infinities and subnormals
// among them), or, where `prices` says, prices in cents, whose windows the
// sliding kernels slide exactly.
inline std::vector<float> floats_from(std::span<const std::uint8_t> bytes, bool prices) {
  std::vector<float> values;
  if (prices) {
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
      values.push_back(static_cast<float>(static_cast<std::int16_t>(bytes[i] | bytes[i + 1] << 8)) /
                       100.0f);
  } else {
    for (std::size_t i = 0; i + 3 < bytes.size(); i += 4) {
      std::uint32_t bits;
      std::memcpy(&bits, bytes.data() + i, 4);
      values.push_back(std::bit_cast<float>(bits));
    }
  }
  return values;
}
