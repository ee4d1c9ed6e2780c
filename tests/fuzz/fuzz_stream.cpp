// The host's streaming on arbitrary bytes: a series fed to StreamedVeltrane
// in blocks of the sizes the bytes pick gives the bits of one whole call.
//
// Bytes: the kind of period and data (1), the period (4), the seed of the
// block sizes (4), then the series.
#include <veltrane.h>

#include <algorithm>
#include <cstdint>
#include <random>

#include "fuzz.h"
#include "stream.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  Bytes bytes(data, size);
  const auto kind = bytes.next<std::uint8_t>();
  const auto raw_period = bytes.next<std::int32_t>();
  std::minstd_rand blocks(bytes.next<std::uint32_t>());
  const std::vector<float> series = floats_from(bytes.rest(), kind & 2);
  // Mostly periods near the length of the series, where blocks meet inside
  // the warm-up and past it; any 32-bit period else.
  const std::int32_t period =
      kind & 1 ? raw_period : raw_period % (static_cast<std::int32_t>(series.size()) + 3);

  std::vector<float> whole(series.size());
  Veltrane(series.data(), period, static_cast<std::int32_t>(series.size()), whole.data());

  StreamedVeltrane stream(period);
  std::vector<float> streamed;
  // Blocks of 0 to twice the period's warm-up and a few more elements.
  const auto longest =
      static_cast<std::size_t>(std::clamp<std::int64_t>(2 * std::int64_t{period}, 4, 1 << 12));
  for (std::size_t at = 0; at < series.size();) {
    const std::size_t length = std::min(blocks() % (longest + 1), series.size() - at);
    const std::span<const float> outputs =
        stream.compute(std::span<const float>(series).subspan(at, length));
    streamed.insert(streamed.end(), outputs.begin(), outputs.end());
    at += length;
  }
  require_same_bits("streamed", streamed, whole);
  return 0;
}
