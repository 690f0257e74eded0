// Whether a load still fits in memory, so that the reader (and the view, for the filtered copy)
// can refuse a video that will not fit before it decodes a frame of it, and say why.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

// The memory a load needs: its frames, and what decoding them takes beside them (the decoders'
// pictures, the pictures read ahead), which is in use until the last frame is in.
struct MemoryNeed {
    std::uint64_t nFrames = 0;
    std::uint64_t nDecoding = 0;
    std::uint64_t Total() const { return nFrames + nDecoding; }
};

// The smallest headroom the system gives (see system/memstatus.h); empty when it gives none.
std::optional<std::uint64_t> AvailableMemory();
// Whether the whole need fits in nAvailable. With nothing known (empty) nothing is known to be
// short, and the allocation itself decides.
bool NeedFits(const MemoryNeed& need, std::optional<std::uint64_t> nAvailable);
// TRUE when nBytes more fit in the memory available now.
bool FitsInMemory(std::uint64_t nBytes);

// An amount of memory as a user reads it: "1.5 GiB", "320 MiB".
std::string MemoryText(std::uint64_t nBytes);
// Why the need does not fit, for the reason line of a box: "the decoded video needs 1.8 GiB of
// memory (1.7 GiB for its frames, 96 MiB to decode them), more than the 1.5 GiB available",
// where pszWhat is "the decoded video"; without a decoding part only the total is named.
std::string ShortOfMemory(const char* pszWhat, const MemoryNeed& need, std::optional<std::uint64_t> nAvailable);
