// Reads series from standard input, each as its period, its size (int32)
// and its floats, and writes the library's outputs for each, in the byte
// order of this machine.
#include <veltrane.h>

#include <cstdint>
#include <cstdio>
#include <vector>

int main() {
  std::int32_t header[2];
  std::vector<float> input, output;
  while (std::fread(header, sizeof header, 1, stdin) == 1) {
    const auto size = static_cast<std::size_t>(header[1]);
    input.resize(size);
    output.resize(size);
    if (std::fread(input.data(), sizeof(float), size, stdin) != size) return 1;
    Veltrane(input.data(), header[0], header[1], output.data());
    if (std::fwrite(output.data(), sizeof(float), size, stdout) != size) return 1;
  }
  return std::ferror(stdin) || std::fflush(stdout) != 0 ? 1 : 0;
}
