// A long series for the streaming tests, and what the host must write for
// it, from one call over the whole series:
//   make_series COUNT           the series, one number a line
//   make_series COUNT PERIOD    the host's CSV output for it
#include <veltrane.h>

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "rows.h"

int main(int argc, char **argv) {
  if (argc != 2 && argc != 3) {
    std::fputs("usage: make_series COUNT [PERIOD]\n", stderr);
    return 2;
  }
  const auto count = static_cast<std::size_t>(std::strtoull(argv[1], nullptr, 10));
  // Closes in cents doing a random walk, with a NaN, an infinity and a
  // window that sums to zero now and then.
  std::vector<float> series(count);
  std::mt19937 random(1);
  std::uniform_int_distribution<int> step(-50, 50);
  int cents = 100000;
  for (std::size_t i = 0; i < count; ++i) {
    cents = std::max(100, cents + step(random));
    series[i] = static_cast<float>(cents) / 100;
  }
  for (std::size_t i = 5000; i + 2 < count; i += 1000003) {
    series[i] = std::numeric_limits<float>::quiet_NaN();
    series[i + 1] = std::numeric_limits<float>::infinity();
  }
  std::string text;
  const auto flush = [&] {
    std::fwrite(text.data(), 1, text.size(), stdout);
    text.clear();
  };
  if (argc == 2) {
    for (const float value : series) {
      text += format_float(value) + '\n';
      if (text.size() > (1 << 16)) flush();
    }
  } else {
    const auto period = static_cast<std::int32_t>(std::strtol(argv[2], nullptr, 10));
    std::vector<float> output(count);
    Veltrane(series.data(), period, static_cast<std::int32_t>(count), output.data());
    text = "index,input,value\n";
    for (std::size_t i = 0; i < count; ++i) {
      text += std::to_string(i) + ',' + format_float(series[i]) + ',' +
              (is_no_value(output[i]) ? "" : format_float(output[i])) + '\n';
      if (text.size() > (1 << 16)) flush();
    }
  }
  flush();
  return std::fflush(stdout) == 0 ? 0 : 1;
}
