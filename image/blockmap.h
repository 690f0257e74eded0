// Anonymous mappings for large image blocks.
//
// A block of several megabytes (a full-HD frame is about 6 MiB) gets a mapping of its own at a
// 2 MiB boundary, advised for transparent huge pages, so that filling it costs one page fault per
// 2 MiB instead of one per 4 KiB.
#pragma once

#include <cstddef>

namespace image::blockmap {

inline constexpr std::size_t kPage = 4096;
inline constexpr std::size_t kHugePage = std::size_t(2) << 20;
// Below this a block lives on the heap; a mapping of its own would waste more than it saves.
inline constexpr std::size_t kMapThreshold = kHugePage;

// A block's last, partly used 2 MiB is faulted in 4 KiB at a time, which costs about as much as
// all its huge pages together; when rounding the mapping up to whole huge pages adds at most
// this part of the block (a 1920x1080 frame: 1.1 %), the mapping is rounded up.
inline constexpr std::size_t kHugeSlackDivisor = 32;

inline bool IsMapped(std::size_t nSize) { return nSize >= kMapThreshold; }
// The length of the mapping that holds a block of nSize bytes.
inline std::size_t MappedLength(std::size_t nSize)
{
    const std::size_t nPages = (nSize + kPage - 1) / kPage * kPage;
    const std::size_t nHugePages = (nSize + kHugePage - 1) / kHugePage * kHugePage;
    return nHugePages - nPages <= nPages / kHugeSlackDivisor ? nHugePages : nPages;
}

// A fresh mapping of nLength bytes (a multiple of kPage); null when the memory cannot be had.
void* Map(std::size_t nLength) noexcept;
void Unmap(void* p, std::size_t nLength) noexcept;
// Faults every page of the mapping in now, so that its first writer pays no page faults. False
// when the kernel could not supply the memory (the mapping is still usable, as a fresh one is).
bool Populate(void* p, std::size_t nLength) noexcept;

} // namespace image::blockmap
