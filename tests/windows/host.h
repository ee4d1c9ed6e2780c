// What the Windows test host saw when it loaded the library.
#pragma once

#include <windows.h>

#include <cstdint>

#include "veltrane.h"

using VeltraneFunction = void(VELTRANE_CALL *)(const float *, std::int32_t, std::int32_t, float *);

struct LoadRecord {
  HMODULE module;
  VeltraneFunction by_name;
  std::uint16_t x87_before, x87_after;  // the x87 control word around LoadLibrary
  std::uint32_t mxcsr_before, mxcsr_after;
};

const LoadRecord &load_record();
