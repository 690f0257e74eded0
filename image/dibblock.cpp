#include "image/dibblock.h"

#include <cstdint>
#include <cstdlib>
#include <sys/mman.h>

namespace image {
namespace {
constexpr std::size_t kHugePage = std::size_t(2) << 20;
constexpr std::size_t kPage = 4096;
// Below this a block lives on the heap; a mapping of its own would waste more than it saves.
constexpr std::size_t kMapThreshold = kHugePage;

bool IsMapped(std::size_t nSize) { return nSize >= kMapThreshold; }
std::size_t RoundUp(std::size_t n, std::size_t nTo) { return (n + nTo - 1) / nTo * nTo; }

void* MapAligned(std::size_t nSize)
{
    const std::size_t nLength = RoundUp(nSize, kPage);
    const std::size_t nReserve = nLength + kHugePage;
    void* pRaw = ::mmap(nullptr, nReserve, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (pRaw == MAP_FAILED)
        return nullptr;
    auto nStart = reinterpret_cast<std::uintptr_t>(pRaw);
    auto nAligned = RoundUp(nStart, kHugePage);
    // Give back the slack in front of the boundary and behind the block.
    if (nAligned > nStart)
        ::munmap(pRaw, nAligned - nStart);
    std::size_t nTail = (nStart + nReserve) - (nAligned + nLength);
    if (nTail > 0)
        ::munmap(reinterpret_cast<void*>(nAligned + nLength), nTail);
    void* p = reinterpret_cast<void*>(nAligned);
#ifdef MADV_HUGEPAGE
    ::madvise(p, nLength, MADV_HUGEPAGE);  // a hint: without huge pages the block works the same
#endif
    return p;
}
} // namespace

void* AllocBlock(std::size_t nSize) noexcept
{
    if (nSize == 0)
        nSize = 1;
    if (IsMapped(nSize))
        return MapAligned(nSize);
    return std::malloc(nSize);
}

void FreeBlock(void* p, std::size_t nSize) noexcept
{
    if (!p)
        return;
    if (IsMapped(nSize))
        ::munmap(p, RoundUp(nSize, kPage));
    else
        std::free(p);
}

} // namespace image
