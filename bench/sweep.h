// The sweep as Google Benchmark cases, timing the library linked into the
// program against the plain definition.
#pragma once

// Registers a read-and-write pass per size of the sweep, and for each case
// (data.h) the plain definition and then Veltrane on the same arrays.
void register_sweep();
