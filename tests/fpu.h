// The x86 floating-point control registers, read and written directly.
#pragma once

#include <cfenv>
#include <cstdint>

#if defined(__x86_64__) || defined(__i386__)
#  include <xmmintrin.h>
#  define VELTRANE_TESTS_X86 1

inline std::uint32_t mxcsr() { return _mm_getcsr(); }

inline std::uint16_t x87_control_word() {
  std::uint16_t word;
  __asm__ volatile("fnstcw %0" : "=m"(word));
  return word;
}

inline void set_x87_control_word(std::uint16_t word) { __asm__ volatile("fldcw %0" : : "m"(word)); }

// Fields of the x87 control word.
inline constexpr std::uint16_t kX87Precision = 0x0300;
inline constexpr std::uint16_t kX87Single = 0x0000, kX87Double = 0x0200, kX87Extended = 0x0300;
inline constexpr std::uint16_t kX87Rounding = 0x0C00;
inline constexpr std::uint16_t kX87TowardZero = 0x0C00;

// MXCSR's denormal-operand flag (bit 1): raised by an SSE operation with a
// subnormal operand. <cfenv> neither tests nor clears it.
inline constexpr std::uint32_t kMxcsrDenormalFlag = 0x02;

// Makes divide-by-zero and invalid trap (SIGFPE on Linux, an exception on
// Windows) in SSE arithmetic, which is all the library uses on x86.
inline void trap_divide_by_zero_and_invalid() {
  _mm_setcsr(_mm_getcsr() & ~static_cast<std::uint32_t>(_MM_MASK_DIV_ZERO | _MM_MASK_INVALID));
}

// Makes an SSE operation on a subnormal operand trap, as some hosts have it.
inline void trap_denormal_operand() {
  _mm_setcsr(_mm_getcsr() & ~static_cast<std::uint32_t>(_MM_MASK_DENORM));
}

// MXCSR with the bits `clear` cleared and `set` set while it lives, as a
// host may have it; put back as it was after.
class MxcsrChanged {
 public:
  MxcsrChanged(std::uint32_t clear, std::uint32_t set) { _mm_setcsr((saved_ & ~clear) | set); }
  ~MxcsrChanged() { _mm_setcsr(saved_); }
  MxcsrChanged(const MxcsrChanged &) = delete;
  MxcsrChanged &operator=(const MxcsrChanged &) = delete;

 private:
  std::uint32_t saved_ = mxcsr();
};

// Subnormal results flushed to zero, subnormal operands read as zero.
inline constexpr std::uint32_t kMxcsrFlushToZero = 0x8000, kMxcsrDenormalsAreZero = 0x0040;
#else
inline void trap_divide_by_zero_and_invalid() { feenableexcept(FE_DIVBYZERO | FE_INVALID); }
#endif

// The sticky status flags a computation raised: <cfenv>'s, and on x86 the
// denormal-operand flag as kDenormalOperand, a bit none of them uses.
inline constexpr int kDenormalOperand = 1 << 30;
static_assert((FE_ALL_EXCEPT & kDenormalOperand) == 0);

inline void clear_status_flags() {
  std::feclearexcept(FE_ALL_EXCEPT);
#ifdef VELTRANE_TESTS_X86
  _mm_setcsr(mxcsr() & ~kMxcsrDenormalFlag);
#endif
}

inline int status_flags() {
  int flags = std::fetestexcept(FE_ALL_EXCEPT);
#ifdef VELTRANE_TESTS_X86
  if ((mxcsr() & kMxcsrDenormalFlag) != 0) flags |= kDenormalOperand;
#endif
  return flags;
}
