// Whether a load still fits in memory, so that the reader (and the view, for the filtered copy)
// can refuse a video that will not fit before it decodes a frame of it.
#pragma once

#include <cstdint>

// TRUE when nBytes more fit in the smallest headroom the system gives (see
// system/memstatus.h). When it gives none, nothing is known to be short and the
// allocation itself decides.
bool FitsInMemory(std::uint64_t nBytes);
