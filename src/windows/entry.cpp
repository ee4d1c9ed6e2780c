// The module's entry point. The library links no C run-time, so this is all
// the loader calls: it answers every notification with success and, when the
// module is loaded into a process, sets the loading thread's x87 precision
// control to double (53-bit significand), for any arithmetic a host or its
// other libraries carry in the x87 unit. Rounding and exception masks stay
// as the host set them. The library's own arithmetic is SSE2, so its results
// never depend on the x87 state.
#include <windows.h>

#include <cstdint>

namespace {

void set_x87_precision_to_double() {
  constexpr std::uint16_t kPrecisionControl = 0x0300;  // bits 8-9 of the control word
  constexpr std::uint16_t kDoublePrecision = 0x0200;
  std::uint16_t control;
  __asm__ volatile("fnstcw %0" : "=m"(control));
  control = static_cast<std::uint16_t>((control & ~kPrecisionControl) | kDoublePrecision);
  __asm__ volatile("fldcw %0" : : "m"(control));
}

}  // namespace

// The name the linker takes as a DLL's entry point by default.
extern "C" BOOL WINAPI DllMainCRTStartup(HINSTANCE, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) set_x87_precision_to_double();
  return TRUE;
}
