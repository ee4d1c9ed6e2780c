#include "data.h"

#include <cmath>
#include <map>
#include <random>
#include <utility>

namespace {

// Closes in cents, moving up to 1% a day and drawn back towards 1000: unlike
// the tests' walk, which may wander down to cents and below, it keeps the
// level of a real price over any length of series.
std::vector<float> close_series(std::size_t size, std::mt19937_64 &rng) {
  std::vector<float> series(size);
  const double home = std::log(1000.0);
  double log_price = home;
  for (float &close : series) {
    const double move = static_cast<double>(static_cast<int>(rng() % 2001) - 1000) / 100000.0;
    log_price += move - (log_price - home) / 1000.0;
    close = static_cast<float>(std::round(std::exp(log_price) * 100.0) / 100.0);
  }
  return series;
}

}  // namespace

const std::vector<float> &series(Distribution data, std::int32_t size) {
  static std::map<std::pair<Distribution, std::int32_t>, std::vector<float>> cache;
  auto &entry = cache[{data, size}];
  if (entry.empty()) {
    std::mt19937_64 rng(2024);
    const auto count = static_cast<std::size_t>(size);
    entry =
        data == Distribution::kPrices ? close_series(count, rng) : random_series(data, count, rng);
  }
  return entry;
}
