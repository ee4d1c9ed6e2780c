// The Windows test host: loads "Veltrane.dll" by name and binds Veltrane by
// name, as a host program does, then runs the shared test sources through
// that function pointer. Before the load it puts the x87 unit in the state
// some hosts run with (extended precision, round toward zero), so that the
// tests can see what loading the library did to it.
#include "host.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "fpu.h"

namespace {

LoadRecord record;

}  // namespace

const LoadRecord &load_record() { return record; }

// The tests call the library through the pointer the host bound.
extern "C" void VELTRANE_CALL Veltrane(const float *input, std::int32_t period, std::int32_t size,
                                       float *output) {
  record.by_name(input, period, size, output);
}

int main(int argc, char **argv) {
  const std::uint16_t initial = x87_control_word();
  set_x87_control_word(initial | kX87Extended | kX87TowardZero);
  record.x87_before = x87_control_word();
  record.mxcsr_before = mxcsr();
  record.module = LoadLibraryA("Veltrane.dll");
  record.x87_after = x87_control_word();
  record.mxcsr_after = mxcsr();
  set_x87_control_word(initial);
  if (record.module == nullptr) {
    std::fprintf(stderr, "cannot load Veltrane.dll: error %lu\n", GetLastError());
    return 1;
  }
  record.by_name = reinterpret_cast<VeltraneFunction>(
      reinterpret_cast<void *>(GetProcAddress(record.module, "Veltrane")));
  if (record.by_name == nullptr) {
    std::fprintf(stderr, "Veltrane.dll exports no Veltrane\n");
    return 1;
  }
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
