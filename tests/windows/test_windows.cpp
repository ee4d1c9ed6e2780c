// What a Windows host sees of the module: how it loads and binds, what the
// load does to the floating-point unit, its version resource, and calls
// made with the stack aligned as other compilers leave it.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "bits.h"
#include "fpu.h"
#include "host.h"
#include "library.h"
#include "random_series.h"
#include "reference.h"

namespace {

std::string module_path() {
  char path[MAX_PATH];
  const DWORD length = GetModuleFileNameA(load_record().module, path, MAX_PATH);
  return std::string(path, length);
}

TEST(Loading, OrdinalOneIsTheExportByName) {
  const FARPROC by_ordinal = GetProcAddress(load_record().module, MAKEINTRESOURCEA(1));
  EXPECT_EQ(reinterpret_cast<void *>(by_ordinal), reinterpret_cast<void *>(load_record().by_name));
  EXPECT_TRUE(module_path().ends_with("\\Veltrane.dll")) << module_path();
}

// The host loaded the module with extended precision and round-toward-zero.
TEST(Loading, SetsDoublePrecisionAndLeavesTheRest) {
  const LoadRecord &load = load_record();
  ASSERT_EQ(load.x87_before & kX87Precision, kX87Extended);
  EXPECT_EQ(load.x87_after & kX87Precision, kX87Double);
  EXPECT_EQ(load.x87_after & ~kX87Precision, load.x87_before & ~kX87Precision);
  EXPECT_EQ(load.x87_after & kX87Rounding, kX87TowardZero);
  EXPECT_EQ(load.mxcsr_after, load.mxcsr_before);
}

std::string version_string(const std::vector<char> &info, const char *name) {
  char *value = nullptr;
  UINT length = 0;
  const std::string key = std::string("\\StringFileInfo\\040904B0\\") + name;
  if (!VerQueryValueA(info.data(), key.c_str(), reinterpret_cast<void **>(&value), &length))
    return "(none)";
  return std::string(value, length > 0 ? length - 1 : 0);  // the length counts the terminator
}

TEST(Loading, CarriesTheVersionResource) {
  const std::string path = module_path();
  std::vector<char> info(GetFileVersionInfoSizeA(path.c_str(), nullptr));
  ASSERT_FALSE(info.empty());
  ASSERT_TRUE(GetFileVersionInfoA(path.c_str(), 0, static_cast<DWORD>(info.size()), info.data()));
  EXPECT_EQ(version_string(info, "OriginalFilename"), "Veltrane.dll");
  EXPECT_EQ(version_string(info, "FileVersion"), VELTRANE_VERSION_STRING);
  EXPECT_EQ(version_string(info, "ProductVersion"), VELTRANE_VERSION_STRING);

  VS_FIXEDFILEINFO *fixed = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueA(info.data(), "\\", reinterpret_cast<void **>(&fixed), &length));
  EXPECT_EQ(fixed->dwFileVersionMS,
            (DWORD{VELTRANE_VERSION_MAJOR} << 16) | DWORD{VELTRANE_VERSION_MINOR});
  EXPECT_EQ(fixed->dwFileVersionLS, DWORD{VELTRANE_VERSION_PATCH} << 16);
  EXPECT_EQ(fixed->dwFileType, DWORD{VFT_DLL});
}

#if defined(__i386__)
// Calls `function` with the stack pointer `offset` bytes below a 16-byte
// boundary at the call, as code from compilers that keep only 4-byte
// alignment may do.
extern "C" void call_with_stack_offset(VeltraneFunction function, std::uint32_t offset,
                                       const float *input, std::int32_t period, std::int32_t size,
                                       float *output);
__asm__(R"(
    .text
    .globl _call_with_stack_offset
_call_with_stack_offset:
    pushl %ebp
    movl  %esp, %ebp
    andl  $-16, %esp
    subl  12(%ebp), %esp
    subl  $16, %esp
    movl  16(%ebp), %eax
    movl  %eax, (%esp)
    movl  20(%ebp), %eax
    movl  %eax, 4(%esp)
    movl  24(%ebp), %eax
    movl  %eax, 8(%esp)
    movl  28(%ebp), %eax
    movl  %eax, 12(%esp)
    calll *8(%ebp)
    movl  %ebp, %esp
    popl  %ebp
    retl
)");

// Small calls take the baseline kernels at once; large ones the widest
// vectors the CPU has, whose code keeps 32- and 64-byte data on the stack.
TEST(Stack, MisalignedCallsGiveTheSameBits) {
  struct Shape {
    std::size_t size;
    std::vector<std::int32_t> periods;
  };
  const Shape shapes[] = {{300, {1, 4, 10, 50, 300}}, {70000, {10, 50}}};
  std::mt19937_64 rng(5);
  for (const Shape &shape : shapes) {
    for (Distribution distribution : kAllDistributions) {
      const std::vector<float> input = random_series(distribution, shape.size, rng);
      const auto size = static_cast<std::int32_t>(input.size());
      for (std::int32_t period : shape.periods) {
        const std::vector<float> expected = reference(input, period);
        for (std::uint32_t offset : {0u, 4u, 8u, 12u}) {
          SCOPED_TRACE(testing::Message() << name_of(distribution) << " size " << size << " period "
                                          << period << " offset " << offset);
          std::vector<float> output(input.size(), kCanary);
          call_with_stack_offset(load_record().by_name, offset, input.data(), period, size,
                                 output.data());
          ASSERT_EQ(bits_of(output), bits_of(expected));
        }
      }
    }
  }
}
#endif

}  // namespace
