#include "image/dibblock.h"

#include <atomic>
#include <cstdlib>
#include <pthread.h>

#include "image/blockmap.h"
#include "image/blockpool.h"
#include "system/cpustatus.h"

namespace image {
namespace {

BlockPoolLimits ProcessLimits()
{
    BlockPoolLimits limits;
    // On one processor the filler would only take turns with the thread it works for.
    if (machine::UsableProcessors() < 2)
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

std::atomic<std::size_t> g_nBlocksInUse{0};

void* Counted(void* p) noexcept
{
    if (p)
        g_nBlocksInUse.fetch_add(1, std::memory_order_relaxed);
    return p;
}

} // namespace

void* AllocBlock(std::size_t nSize) noexcept
{
    if (nSize == 0)
        nSize = 1;
    if (blockmap::IsMapped(nSize))
        return Counted(Pool().Take(blockmap::MappedLength(nSize)));
    return Counted(std::malloc(nSize));
}

void FreeBlock(void* p, std::size_t nSize) noexcept
{
    if (!p)
        return;
    g_nBlocksInUse.fetch_sub(1, std::memory_order_relaxed);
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

std::size_t BlocksInUse() noexcept { return g_nBlocksInUse.load(std::memory_order_relaxed); }

} // namespace image
