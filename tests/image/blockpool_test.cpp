#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

#include "image/blockmap.h"
#include "image/blockpool.h"
#include "image/dib.h"
#include "image/dibblock.h"

namespace {

using namespace std::chrono_literals;
using image::BlockPool;
using image::BlockPoolLimits;
namespace blockmap = image::blockmap;

constexpr std::size_t kMiB = std::size_t(1) << 20;
constexpr std::size_t kLength = 4 * kMiB;
// Generous: the filler needs a few milliseconds per block even on a loaded machine.
constexpr auto kPatience = 10s;

bool WaitFor(const std::function<bool()>& fnDone)
{
    const auto end = std::chrono::steady_clock::now() + kPatience;
    while (!fnDone()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// Fills the whole block with a pattern of its own, so that two owners of one block, or blocks
// that overlap, show as a wrong byte.
void Stamp(void* p, std::size_t nLength, std::uint32_t nSeed)
{
    auto* pWords = static_cast<std::uint32_t*>(p);
    for (std::size_t i = 0; i < nLength / 4; i += 1021)
        pWords[i] = nSeed + std::uint32_t(i);
    pWords[nLength / 4 - 1] = ~nSeed;
}

bool HasStamp(const void* p, std::size_t nLength, std::uint32_t nSeed)
{
    const auto* pWords = static_cast<const std::uint32_t*>(p);
    for (std::size_t i = 0; i < nLength / 4; i += 1021) {
        if (pWords[i] != nSeed + std::uint32_t(i))
            return false;
    }
    return pWords[nLength / 4 - 1] == ~nSeed;
}

BlockPoolLimits Limits(std::size_t nMaxBlocks, std::chrono::milliseconds idle = 10s)
{
    BlockPoolLimits limits;
    limits.nMaxBlocks = nMaxBlocks;
    limits.idle = idle;
    return limits;
}

TEST(BlockMap, LengthsAreWholePagesAndWholeHugePagesWhenThatIsCheap)
{
    struct Case { std::size_t nSize, nLength; };
    const Case cases[] = {
        {2 * kMiB, 2 * kMiB},
        {2 * kMiB + 1, 2 * kMiB + 4096},                 // one more page, not a whole huge page
        {40 + 1920 * 1080 * 3, 6 * kMiB},                // 1.1 % more: whole huge pages
        {40 + 1280 * 720 * 3, 2764840 / 4096 * 4096 + 4096},  // 52 % more: pages only
        {32 * kMiB - 4096 * 100, 32 * kMiB},
        {32 * kMiB - 4096 * 300, 32 * kMiB - 4096 * 300},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(blockmap::MappedLength(c.nSize), c.nLength) << c.nSize;
        EXPECT_GE(blockmap::MappedLength(c.nSize), c.nSize);
    }
    void* p = blockmap::Map(6 * kMiB);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % blockmap::kHugePage, 0u);
    EXPECT_TRUE(blockmap::Populate(p, 6 * kMiB));
    Stamp(p, 6 * kMiB, 7);
    EXPECT_TRUE(HasStamp(p, 6 * kMiB, 7));
    blockmap::Unmap(p, 6 * kMiB);
}

TEST(BlockPool, FillerPreparesBlocksThatTakersThenGetWholeAndTheirOwn)
{
    BlockPool pool(Limits(4));
    std::vector<void*> blocks{pool.Take(kLength)};
    ASSERT_NE(blocks[0], nullptr);
    // One block taken lets the pool hold two.
    ASSERT_TRUE(WaitFor([&] { return pool.GetStats().nReady == 2; }));
    for (int i = 0; i < 6; ++i) {
        blocks.push_back(pool.Take(kLength));
        ASSERT_NE(blocks.back(), nullptr);
    }
    const BlockPool::Stats stats = pool.GetStats();
    EXPECT_EQ(stats.nLength, kLength);
    EXPECT_GE(stats.nHits, 2u);
    EXPECT_EQ(stats.nHits + stats.nMisses, 7u);
    EXPECT_LE(stats.nWanted, 4u);
    for (std::size_t i = 0; i < blocks.size(); ++i)
        Stamp(blocks[i], kLength, std::uint32_t(i * 1000));
    for (std::size_t i = 0; i < blocks.size(); ++i)
        EXPECT_TRUE(HasStamp(blocks[i], kLength, std::uint32_t(i * 1000))) << "block " << i;
    for (void* p : blocks)
        pool.Give(p, kLength);
}

TEST(BlockPool, HoldsNoMoreThanItsLimits)
{
    struct Case { std::size_t nMaxBlocks, nMaxBytes, nLength, nHeld; };
    const Case cases[] = {
        {3, 64 * kMiB, kLength, 3},
        {8, 64 * kMiB, 24 * kMiB, 2},
        {8, 64 * kMiB, 100 * kMiB, 0},  // larger than the budget: never pooled
    };
    for (const Case& c : cases) {
        BlockPoolLimits limits = Limits(c.nMaxBlocks);
        limits.nMaxBytes = c.nMaxBytes;
        BlockPool pool(limits);
        std::vector<void*> blocks;
        for (int i = 0; i < 12; ++i)
            blocks.push_back(pool.Take(c.nLength));
        if (c.nHeld > 0) {
            ASSERT_TRUE(WaitFor([&] { return pool.GetStats().nReady == c.nHeld; })) << c.nLength;
        }
        std::this_thread::sleep_for(20ms);  // a filler that overshoots would do it now
        EXPECT_EQ(pool.GetStats().nReady, c.nHeld) << c.nLength;
        EXPECT_EQ(pool.GetStats().nWanted, c.nHeld) << c.nLength;
        for (void* p : blocks)
            pool.Give(p, c.nLength);
        EXPECT_LE(pool.GetStats().nReady, c.nHeld) << c.nLength;
    }
}

TEST(BlockPool, AnotherLengthGivesTheHeldBlocksBack)
{
    BlockPool pool(Limits(4));
    void* pOld = pool.Take(kLength);
    ASSERT_TRUE(WaitFor([&] { return pool.GetStats().nReady == 2; }));

    const std::size_t nOther = kLength + 8 * 4096;
    void* p = pool.Take(nOther);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(pool.GetStats().nLength, nOther);
    EXPECT_EQ(pool.GetStats().nHits, 0u);  // no block of the old length was handed out
    Stamp(p, nOther, 3);
    EXPECT_TRUE(HasStamp(p, nOther, 3));

    ASSERT_TRUE(WaitFor([&] { return pool.GetStats().nReady == 2; }));
    // A block of the old length that comes back now is unmapped, not mixed in.
    pool.Give(pOld, kLength);
    EXPECT_EQ(pool.GetStats().nKept, 0u);
    EXPECT_EQ(pool.GetStats().nReady, 2u);
    void* q = pool.Take(nOther);
    EXPECT_EQ(pool.GetStats().nHits, 1u);
    Stamp(q, nOther, 4);
    EXPECT_TRUE(HasStamp(q, nOther, 4));
    EXPECT_TRUE(HasStamp(p, nOther, 3));
    pool.Give(p, nOther);
    pool.Give(q, nOther);
}

TEST(BlockPool, BlocksGivenBackWhileWantedAreKept)
{
    // Large blocks: the filler needs milliseconds to refill one, so the blocks given back at
    // once find the room it has not filled yet.
    constexpr std::size_t kLarge = 16 * kMiB;
    BlockPoolLimits limits = Limits(4);
    limits.nGrowth = 4;
    limits.nMaxBytes = 4 * kLarge;
    BlockPool pool(limits);
    std::vector<void*> blocks;
    for (int i = 0; i < 4; ++i)
        blocks.push_back(pool.Take(kLarge));
    ASSERT_TRUE(WaitFor([&] { return pool.GetStats().nReady == 4; }));
    for (int i = 0; i < 4; ++i)
        blocks.push_back(pool.Take(kLarge));
    EXPECT_GE(pool.GetStats().nHits, 4u);
    for (void* p : blocks)
        pool.Give(p, kLarge);
    const BlockPool::Stats stats = pool.GetStats();
    EXPECT_EQ(stats.nReady, 4u);
    EXPECT_GE(stats.nKept, 1u);
    EXPECT_LE(stats.nKept, 4u);
}

TEST(BlockPool, AnnouncedRunIsPreparedAtOnceAndLeavesNothingOver)
{
    BlockPool pool(Limits(4));
    pool.Expect(kLength, 6);
    EXPECT_EQ(pool.GetStats().nWanted, 4u);  // the whole run would not fit the limits
    ASSERT_TRUE(WaitFor([&] { return pool.GetStats().nReady == 4; }));
    std::vector<void*> blocks;
    for (int i = 0; i < 6; ++i) {
        blocks.push_back(pool.Take(kLength));
        // Never more ready than the rest of the run takes.
        const BlockPool::Stats stats = pool.GetStats();
        EXPECT_EQ(stats.nExpected, std::size_t(5 - i));
        EXPECT_LE(stats.nReady, std::size_t(5 - i)) << "after " << i + 1;
    }
    EXPECT_GE(pool.GetStats().nHits, 4u);
    EXPECT_EQ(pool.GetStats().nWanted, 0u);
    EXPECT_EQ(pool.GetStats().nReady, 0u);

    // A block of another length ends an announced run.
    pool.Expect(kLength, 3);
    blocks.push_back(pool.Take(kLength + 4096));
    EXPECT_EQ(pool.GetStats().nExpected, 0u);
    pool.Give(blocks.back(), kLength + 4096);
    blocks.pop_back();
    for (void* p : blocks)
        pool.Give(p, kLength);
}

TEST(BlockPool, IdlePoolGivesEverythingBackAndStopsFilling)
{
    BlockPool pool(Limits(4, 200ms));
    pool.Give(pool.Take(kLength), kLength);
    ASSERT_TRUE(WaitFor([&] {
        const BlockPool::Stats stats = pool.GetStats();
        return stats.nReady == 0 && stats.nWanted == 0;
    }));
    EXPECT_TRUE(pool.GetStats().bFiller);  // asleep, holding nothing
    // Taking again fills anew.
    void* p = pool.Take(kLength);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(pool.GetStats().nWanted, 2u);
    EXPECT_TRUE(WaitFor([&] { return pool.GetStats().nReady > 0; }));
    pool.Give(p, kLength);
}

TEST(BlockPool, CloseEndsTheFillerAndLaterCallsMapDirectly)
{
    BlockPool pool(Limits(8));
    std::vector<void*> blocks;
    for (int i = 0; i < 8; ++i)
        blocks.push_back(pool.Take(kLength));
    ASSERT_TRUE(pool.GetStats().bFiller);
    pool.Close();
    BlockPool::Stats stats = pool.GetStats();
    EXPECT_FALSE(stats.bFiller);
    EXPECT_EQ(stats.nReady, 0u);
    void* p = pool.Take(kLength);
    ASSERT_NE(p, nullptr);
    Stamp(p, kLength, 9);
    EXPECT_TRUE(HasStamp(p, kLength, 9));
    blocks.push_back(p);
    for (void* q : blocks)
        pool.Give(q, kLength);
    stats = pool.GetStats();
    EXPECT_FALSE(stats.bFiller);
    EXPECT_EQ(stats.nReady, 0u);
    EXPECT_EQ(stats.nKept, 0u);
}

TEST(BlockPool, PoolDestroyedWhileFillingEndsCleanly)
{
    for (int i = 0; i < 20; ++i) {
        BlockPool pool(Limits(8));
        pool.Give(pool.Take(kLength), kLength);
    }
}

TEST(BlockPool, ThreadsTakingAndGivingNeverShareABlock)
{
    BlockPoolLimits limits = Limits(4);
    limits.nGrowth = 4;
    BlockPool pool(limits);
    constexpr int kThreads = 4;
    constexpr int kRounds = 40;
    std::atomic<int> nBad{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int r = 0; r < kRounds; ++r) {
                // Two lengths in turn make the pool change its key under the others.
                const std::size_t nLength = (r % 8 == 7) ? kLength + 4096 : kLength;
                void* p = pool.Take(nLength);
                if (!p) {
                    ++nBad;
                    continue;
                }
                const std::uint32_t nSeed = std::uint32_t(t * 100000 + r);
                Stamp(p, nLength, nSeed);
                std::this_thread::yield();
                if (!HasStamp(p, nLength, nSeed))
                    ++nBad;
                pool.Give(p, nLength);
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(nBad.load(), 0);
    const BlockPool::Stats stats = pool.GetStats();
    EXPECT_EQ(stats.nHits + stats.nMisses, std::uint64_t(kThreads * kRounds));
}

// The process-wide pool behind CDib: a forked child (the writer's failure tests fork) takes and
// frees blocks without waiting on the parent's filler, and its exit with the filler running
// neither hangs nor crashes.
TEST(DibBlock, ForkedChildUsesThePoolAndExitsWhileItFills)
{
    constexpr std::size_t kFrame = 40 + 1920 * 1080 * 3;
    std::vector<void*> blocks;
    for (int i = 0; i < 4; ++i)
        blocks.push_back(image::AllocBlock(kFrame));

    const pid_t pid = ::fork();
    ASSERT_NE(pid, -1);
    if (pid == 0) {
        ::alarm(20);  // a hang ends the child with SIGALRM, which the parent sees
        int nStatus = 0;
        for (int i = 0; i < 6; ++i) {
            void* p = image::AllocBlock(kFrame);
            if (!p) {
                nStatus = 3;
                break;
            }
            Stamp(p, kFrame, std::uint32_t(i));
            if (!HasStamp(p, kFrame, std::uint32_t(i)))
                nStatus = 4;
            if (i % 2 == 0)
                image::FreeBlock(p, kFrame);  // the others are still held at exit
        }
        std::exit(nStatus);  // static destructors run: the pool closes with its filler busy
    }
    int nStatus = 0;
    ASSERT_EQ(::waitpid(pid, &nStatus, 0), pid);
    EXPECT_TRUE(WIFEXITED(nStatus)) << "signal " << (WIFSIGNALED(nStatus) ? WTERMSIG(nStatus) : 0);
    EXPECT_EQ(WEXITSTATUS(nStatus), 0);

    for (void* p : blocks)
        image::FreeBlock(p, kFrame);
}

TEST(DibBlock, FullHdFramesCreatedInARunEachOwnTheirBlock)
{
    constexpr int kFrames = 24;
    std::vector<CDib> frames(kFrames);
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < kFrames; ++i) {
            ASSERT_TRUE(frames[std::size_t(i)].Create(1920, 1080, 24));
            std::memset(frames[std::size_t(i)].GetBits(), i + round, 1920 * 3 * 1080);
        }
        for (int i = 0; i < kFrames; ++i) {
            const BYTE* pBits = frames[std::size_t(i)].GetBits();
            EXPECT_EQ(pBits[0], BYTE(i + round));
            EXPECT_EQ(pBits[1920 * 3 * 1080 - 1], BYTE(i + round));
            EXPECT_EQ(frames[std::size_t(i)].GetBitmapInfoHeader().biWidth, 1920);
        }
        if (round == 0)
            frames.assign(kFrames, CDib());  // freed in a run: some come back through the pool
    }
}

} // namespace
