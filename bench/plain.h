// The computation as defined, written plainly: the yardstick of the benchmark.
#pragma once

#include <cstdint>

void plain_definition(const float *input, std::int32_t period, std::int32_t size, float *output);
