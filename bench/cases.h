// The benchmark's cases, registered for any way of reaching the library's
// function: linked directly here, or loaded from a DLL by another host.
#pragma once

#include <cstdint>

using SeriesFunction = void (*)(const float *input, std::int32_t period, std::int32_t size,
                                float *output);

// Registers, for each data kind, size and period, the plain definition and
// then `library` on the same arrays, and a read-and-write pass per size.
void register_cases(SeriesFunction library);
