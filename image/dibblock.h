// Memory for image blocks.
//
// Small blocks come from the heap. Blocks of several megabytes (a full-HD frame is about 6 MiB)
// are mapped at a 2 MiB boundary and advised for transparent huge pages, so that filling a
// freshly loaded video costs one page fault per 2 MiB instead of one per 4 KiB.
#pragma once

#include <cstddef>

namespace image {
// Returns null when the memory cannot be had.
void* AllocBlock(std::size_t nSize) noexcept;
// nSize must be the size the block was allocated with.
void FreeBlock(void* p, std::size_t nSize) noexcept;
} // namespace image
