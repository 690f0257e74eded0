// How much memory a load may still take, so that the reader can refuse a video that will not fit
// before it decodes a frame of it.
#pragma once

#include <cstdint>

// The smallest of: what the system still has (MemAvailable), what the process's control group
// allows beyond its present use, and what the address-space and data-size limits of the process
// leave. False when none of them can be read (then nothing is known to be short).
bool GetAvailableMemory(std::uint64_t* pnBytes);
