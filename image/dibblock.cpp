#include "image/dibblock.h"

#include <cstdlib>
#include <pthread.h>
#include <thread>

#include "image/blockmap.h"
#include "image/blockpool.h"

namespace image {
namespace {

BlockPoolLimits ProcessLimits()
{
    BlockPoolLimits limits;
    // On one processor the filler would only take turns with the thread it works for.
    if (std::thread::hardware_concurrency() < 2)
        limits.nMaxBlocks = 0;
    return limits;
}

BlockPool& Pool()
{
    // Never destroyed: images in static storage of other files may free their blocks after this
    // file's destructors have run. The closer below stops the filler at exit instead.
    static BlockPool& s_pool = *[] {
        auto* pPool = new BlockPool(ProcessLimits());
        ::pthread_atfork([] { Pool().BeforeFork(); }, [] { Pool().AfterForkInParent(); },
                         [] { Pool().AfterForkInChild(); });
        return pPool;
    }();
    return s_pool;
}

// At exit the filler ends and the ready blocks go; blocks freed later are unmapped directly.
struct PoolCloser {
    PoolCloser() = default;
    PoolCloser(const PoolCloser&) = delete;
    PoolCloser& operator=(const PoolCloser&) = delete;
    ~PoolCloser() { Pool().Close(); }
};
const PoolCloser g_poolCloser;

} // namespace

void* AllocBlock(std::size_t nSize) noexcept
{
    if (nSize == 0)
        nSize = 1;
    if (blockmap::IsMapped(nSize))
        return Pool().Take(blockmap::MappedLength(nSize));
    return std::malloc(nSize);
}

void FreeBlock(void* p, std::size_t nSize) noexcept
{
    if (!p)
        return;
    if (blockmap::IsMapped(nSize))
        Pool().Give(p, blockmap::MappedLength(nSize));
    else
        std::free(p);
}

void ExpectBlocks(std::size_t nSize, std::size_t nCount) noexcept
{
    if (blockmap::IsMapped(nSize))
        Pool().Expect(blockmap::MappedLength(nSize), nCount);
}

} // namespace image
