// Concurrent calls on separate outputs give the bits of a single call.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <thread>
#include <vector>

#include "bits.h"
#include "random_series.h"
#include "veltrane.h"

namespace {

TEST(Threads, ConcurrentCallsMatchOneCall) {
  std::mt19937_64 rng(11);
  const std::vector<float> input = random_series(Distribution::kSpecials, 20000, rng);
  const auto size = static_cast<std::int32_t>(input.size());
  constexpr std::int32_t kPeriod = 30;
  std::vector<float> expected(input.size());
  Veltrane(input.data(), kPeriod, size, expected.data());

  constexpr int kThreads = 8;
  std::vector<std::vector<float>> outputs(kThreads, std::vector<float>(input.size()));
  std::vector<std::thread> threads;
  for (auto &output : outputs) {
    threads.emplace_back([&input, &output, size] {
      for (int repeat = 0; repeat < 20; ++repeat)
        Veltrane(input.data(), kPeriod, size, output.data());
    });
  }
  for (auto &thread : threads) thread.join();
  for (const auto &output : outputs) EXPECT_EQ(bits_of(output), bits_of(expected));
}

}  // namespace
