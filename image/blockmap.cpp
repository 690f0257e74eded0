#include "image/blockmap.h"

#include <cerrno>
#include <cstdint>
#include <sys/mman.h>

namespace image::blockmap {
namespace {
#ifndef MADV_POPULATE_WRITE
constexpr int MADV_POPULATE_WRITE = 23;  // Linux 5.14; older kernels answer EINVAL
#endif

std::uintptr_t RoundUp(std::uintptr_t n, std::uintptr_t nTo) { return (n + nTo - 1) / nTo * nTo; }

// One write per page faults it in as the first writer would.
void TouchEveryPage(void* p, std::size_t nLength)
{
    auto* pByte = static_cast<volatile unsigned char*>(p);
    for (std::size_t n = 0; n < nLength; n += kPage)
        pByte[n] = 0;
}
} // namespace

void* Map(std::size_t nLength) noexcept
{
    const std::size_t nReserve = nLength + kHugePage;
    void* pRaw = ::mmap(nullptr, nReserve, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (pRaw == MAP_FAILED)
        return nullptr;
    const auto nStart = reinterpret_cast<std::uintptr_t>(pRaw);
    const auto nAligned = RoundUp(nStart, kHugePage);
    // Give back the slack in front of the boundary and behind the block.
    if (nAligned > nStart)
        ::munmap(pRaw, nAligned - nStart);
    const std::size_t nTail = (nStart + nReserve) - (nAligned + nLength);
    if (nTail > 0)
        ::munmap(reinterpret_cast<void*>(nAligned + nLength), nTail);
    void* p = reinterpret_cast<void*>(nAligned);
#ifdef MADV_HUGEPAGE
    ::madvise(p, nLength, MADV_HUGEPAGE);  // a hint: without huge pages the block works the same
#endif
    return p;
}

void Unmap(void* p, std::size_t nLength) noexcept { ::munmap(p, nLength); }

bool Populate(void* p, std::size_t nLength) noexcept
{
    if (::madvise(p, nLength, MADV_POPULATE_WRITE) == 0)
        return true;
    if (errno != EINVAL)
        return false;  // out of memory: touching would only make the kernel look harder
    TouchEveryPage(p, nLength);
    return true;
}

} // namespace image::blockmap
