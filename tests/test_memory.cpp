// Guard pages prove what the call touches: any access outside the contract
// faults and kills the test.
#include <gtest/gtest.h>

#ifdef _WIN32
#  include <windows.h>
#else
#  include <sys/mman.h>
#  include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <limits>
#include <random>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "bits.h"
#include "kernel_runs.h"
#include "random_series.h"
#include "reference.h"
#include "veltrane.h"

namespace {

constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();

enum class Access { kNone, kRead, kReadWrite };

// The operating system's pages: size, reserve, release and protect.
#ifdef _WIN32
std::size_t page_size() {
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  return info.dwPageSize;
}
char *map_inaccessible(std::size_t bytes) {
  void *region = VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_NOACCESS);
  if (region == nullptr) throw std::runtime_error("VirtualAlloc failed");
  return static_cast<char *>(region);
}
void unmap(char *region, std::size_t) { VirtualFree(region, 0, MEM_RELEASE); }
void protect(char *start, std::size_t bytes, Access access) {
  const DWORD protection = access == Access::kNone   ? PAGE_NOACCESS
                           : access == Access::kRead ? PAGE_READONLY
                                                     : PAGE_READWRITE;
  DWORD previous;
  if (!VirtualProtect(start, bytes, protection, &previous))
    throw std::runtime_error("VirtualProtect failed");
}
#else
std::size_t page_size() { return static_cast<std::size_t>(sysconf(_SC_PAGESIZE)); }
char *map_inaccessible(std::size_t bytes) {
  void *region = mmap(nullptr, bytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (region == MAP_FAILED) throw std::system_error(errno, std::generic_category(), "mmap");
  return static_cast<char *>(region);
}
void unmap(char *region, std::size_t bytes) { munmap(region, bytes); }
void protect(char *start, std::size_t bytes, Access access) {
  const int protection = access == Access::kNone   ? PROT_NONE
                         : access == Access::kRead ? PROT_READ
                                                   : PROT_READ | PROT_WRITE;
  if (mprotect(start, bytes, protection) != 0)
    throw std::system_error(errno, std::generic_category(), "mprotect");
}
#endif

// An array of floats on its own page, with an inaccessible page on either
// side. It either ends at its page's end (so touching the element past the
// last faults) or starts at its page's start (so touching the one before the
// first faults); an array that fills the page does both at once.
class GuardedArray {
 public:
  enum class Edge { kEnd, kStart };

  GuardedArray(std::size_t count, Edge edge) : page_(page_size()) {
    if (count * sizeof(float) > page_) throw std::invalid_argument("array larger than a page");
    region_ = map_inaccessible(3 * page_);
    allow(Access::kReadWrite);
    char *start =
        edge == Edge::kStart ? region_ + page_ : region_ + 2 * page_ - count * sizeof(float);
    data_ = reinterpret_cast<float *>(start);
  }
  ~GuardedArray() { unmap(region_, 3 * page_); }
  GuardedArray(const GuardedArray &) = delete;
  GuardedArray &operator=(const GuardedArray &) = delete;

  float *data() const { return data_; }
  void allow(Access access) { protect(region_ + page_, page_, access); }

 private:
  std::size_t page_;
  char *region_ = nullptr;
  float *data_ = nullptr;
};

using Edge = GuardedArray::Edge;

TEST(Memory, NonPositiveSizeTouchesNeitherArray) {
  GuardedArray input(1, Edge::kStart);
  GuardedArray output(1, Edge::kStart);
  input.allow(Access::kNone);
  output.allow(Access::kNone);
  for (std::int32_t size : {0, -1, kMin}) {
    for (std::int32_t period : {1, 3, 0, kMax, kMin})
      Veltrane(input.data(), period, size, output.data());
  }
}

TEST(Memory, ReadsOnlyTheInputAndWritesOnlyTheOutput) {
  std::mt19937_64 rng(7);
  for (std::size_t size : {std::size_t{1}, std::size_t{2}, std::size_t{33}, std::size_t{1024}}) {
    for (Edge edge : {Edge::kEnd, Edge::kStart}) {
      const std::vector<float> series = random_series(Distribution::kPrices, size, rng);
      GuardedArray input(size, edge);
      GuardedArray output(size, edge);
      std::copy(series.begin(), series.end(), input.data());
      input.allow(Access::kRead);  // the input is never written either
      const auto n = static_cast<std::int32_t>(size);
      for (std::int32_t period : periods_for(n, rng)) {
        SCOPED_TRACE(testing::Message()
                     << "size " << size << " period " << period
                     << (edge == Edge::kEnd ? " at page end" : " at page start"));
        // Without a full window the input must not be read at all.
        const bool reads_input = period >= 1 && period <= n;
        input.allow(reads_input ? Access::kRead : Access::kNone);
        Veltrane(input.data(), period, n, output.data());
        input.allow(Access::kRead);
        const std::vector<float> actual(output.data(), output.data() + size);
        ASSERT_EQ(bits_of(actual), bits_of(reference(series, period)));
      }
    }
  }
}

// Each kernel reads only the windows of the outputs it computes and writes
// only those outputs, vector tails and chunk edges included. At period 16 a
// size of 16 + n leaves the sliding loop n outputs after the first window's:
// 5, 6, 11, 12, 23, 24 and 25 are around the three vectors it reads ahead
// with two, four and eight lanes.
class KernelMemory : public testing::TestWithParam<KernelUnderTest> {};

TEST_P(KernelMemory, TouchesOnlyItsOwn) {
  if (!runs_here(GetParam())) GTEST_SKIP() << GetParam().name << " needs what this CPU lacks";
  std::mt19937_64 rng(17);
  for (std::size_t size : {1u, 21u, 22u, 27u, 28u, 33u, 39u, 40u, 41u, 200u, 1024u}) {
    // Prices slide to the end; or in the second half a sliding kernel hands
    // its windows on.
    for (auto [edge, wide_from] : {std::pair{Edge::kEnd, size}, std::pair{Edge::kStart, size},
                                   std::pair{Edge::kEnd, size / 2}}) {
      const std::vector<float> series = prices_with_wide_stretch(size, wide_from, size, rng);
      const auto n = static_cast<std::int32_t>(size);
      std::vector<std::int32_t> periods = periods_for(n, rng);
      periods.insert(periods.end(), {16, 130});
      for (std::int32_t period : periods) {
        if (period < 1 || period > n) continue;
        for (std::int32_t first : {period - 1, std::min(n, period + 2)}) {
          SCOPED_TRACE(testing::Message()
                       << "size " << size << " period " << period << " first " << first
                       << (edge == Edge::kEnd ? " at page end" : " at page start"));
          // The first element read, input[first - period + 1], starts the guarded array.
          const auto unread = static_cast<std::size_t>(first - period + 1);
          GuardedArray input(size - unread, edge);
          GuardedArray output(size, edge);
          std::copy(series.begin() + static_cast<std::ptrdiff_t>(unread), series.end(),
                    input.data());
          input.allow(Access::kRead);
          std::fill_n(output.data(), size, kCanary);
          GetParam().kernel(input.data() - unread, period, first, n, output.data());
          const std::vector<float> actual(output.data(), output.data() + size);
          ASSERT_EQ(bits_of(actual), bits_of(expected_kernel_output(series, period, first)));
        }
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(All, KernelMemory, testing::ValuesIn(kKernels),
                         [](const testing::TestParamInfo<KernelUnderTest> &test) {
                           return std::string(test.param.name);
                         });

}  // namespace
