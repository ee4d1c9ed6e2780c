// The benchmark's cases against the library linked into the program.
#pragma once

// Registers, for each data kind, size and period, the plain definition and
// then Veltrane on the same arrays, and a read-and-write pass per size.
void register_cases();
