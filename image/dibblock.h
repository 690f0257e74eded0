// Memory for image blocks.
//
// Small blocks come from the heap. Blocks of several megabytes are mappings of their own at a
// 2 MiB boundary, advised for transparent huge pages (blockmap.h); while such blocks are being
// created in a run, as when a video is loaded, they come already faulted in from a small pool
// that a background thread keeps filled (blockpool.h). Every block is its owner's alone; its
// contents are unspecified.
#pragma once

#include <cstddef>

namespace image {
// Returns null when the memory cannot be had.
void* AllocBlock(std::size_t nSize) noexcept;
// nSize must be the size the block was allocated with.
void FreeBlock(void* p, std::size_t nSize) noexcept;
// Tells that nCount blocks of nSize bytes are about to be allocated one after another (the frames
// of a video being loaded), so that they are prepared ahead and none are left over at the end.
void ExpectBlocks(std::size_t nSize, std::size_t nCount) noexcept;
// Blocks allocated and not yet freed, heap and mapped alike: mapped ones are invisible to a leak
// checker, so this is how a test sees that every block went back.
std::size_t BlocksInUse() noexcept;
} // namespace image
