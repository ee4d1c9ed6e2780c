// Floats in tests are written and compared as bit patterns, never with a tolerance.
#pragma once

#include <bit>
#include <cstdint>
#include <vector>

constexpr std::uint32_t bits_of(float value) { return std::bit_cast<std::uint32_t>(value); }
constexpr float float_of(std::uint32_t bits) { return std::bit_cast<float>(bits); }

inline std::vector<std::uint32_t> bits_of(const std::vector<float> &values) {
  std::vector<std::uint32_t> result;
  result.reserve(values.size());
  for (float value : values) result.push_back(bits_of(value));
  return result;
}

inline constexpr std::uint32_t kMarkerBits = 0x7F7FC99E;
inline constexpr std::uint32_t kQuietNaNBits = 0x7FC00000;
