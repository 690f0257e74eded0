// BlockPool: large image blocks faulted in ahead of time by a background thread.
//
// Writing a frame into memory that was never touched costs several times the copy itself (page
// faults, the kernel zeroing each page). While blocks of one size are being taken in a row, as
// when a video is loaded, a filler thread keeps a few mapped and faulted in, so that the thread
// filling the frames writes into memory that is ready.
//
// The pool is bounded (a few blocks and a byte budget), keyed by one block length at a time (a
// request of another length gives the held blocks back), and holds nothing for long when nobody
// takes from it: after an idle period the filler gives back what it holds and sleeps until
// blocks are taken again. Blocks that are freed while the pool wants blocks of their length are
// kept instead of unmapped. Every call is thread-safe; a block taken is the caller's alone until
// it is given back.
//
// The filler starts with the first block taken and lives until Close, so that a fork never
// finds it being started or ended (under AddressSanitizer those steps hold allocator locks that
// a forked child would wait on for ever).
#pragma once

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>

namespace image {

struct BlockPoolLimits {
    static constexpr std::size_t kMaxBlocks = 8;
    std::size_t nMaxBlocks = kMaxBlocks;  // at most kMaxBlocks
    std::size_t nMaxBytes = std::size_t(64) << 20;
    // Each block taken lets the pool hold this many more, up to the limits: a single image
    // created now and then costs little, a run of them soon finds the pool full.
    std::size_t nGrowth = 2;
    std::chrono::milliseconds idle{500};
};

class BlockPool {
public:
    explicit BlockPool(const BlockPoolLimits& limits = {}) noexcept;
    ~BlockPool();
    BlockPool(const BlockPool&) = delete;
    BlockPool& operator=(const BlockPool&) = delete;

    // A mapped block of nLength bytes (a multiple of the page size): a ready one when the pool
    // has one, else a fresh mapping. Null when the memory cannot be had.
    void* Take(std::size_t nLength) noexcept;
    // Gives back a block taken with the same nLength.
    void Give(void* p, std::size_t nLength) noexcept;
    // Announces a run of nCount blocks of nLength bytes about to be taken (a video being loaded):
    // the pool prepares them at once rather than growing with the run, and never holds more than
    // the rest of the run needs, so that nothing is left over when it ends. A Take of another
    // length ends the run.
    void Expect(std::size_t nLength, std::size_t nCount) noexcept;
    // Stops the filler and unmaps the ready blocks; from then on Take and Give map and unmap
    // directly. Returns once the filler has ended.
    void Close() noexcept;

    struct Stats {
        std::size_t nLength = 0;  // the block length the pool holds blocks of
        std::size_t nReady = 0;
        std::size_t nWanted = 0;
        std::size_t nExpected = 0;  // blocks still to come in an announced run
        bool bFiller = false;  // the filler thread is running
        std::uint64_t nHits = 0;  // blocks taken ready
        std::uint64_t nMisses = 0;  // blocks taken freshly mapped
        std::uint64_t nKept = 0;  // blocks given back and kept
    };
    Stats GetStats() const;

    // For pthread_atfork around the pool that outlives every fork: the child has no filler
    // thread, so its pool starts empty and starts a filler of its own when needed.
    void BeforeFork() noexcept;
    void AfterForkInParent() noexcept;
    void AfterForkInChild() noexcept;

private:
    using Clock = std::chrono::steady_clock;
    using Blocks = std::array<void*, BlockPoolLimits::kMaxBlocks>;

    std::size_t Capacity(std::size_t nLength) const;
    // Moves the ready blocks to *pOut for unmapping outside the lock; returns their count.
    std::size_t TakeAllReady(Blocks* pOut);
    // Makes nLength the pool's block length; the ready blocks of another length go to *pOut.
    std::size_t Rekey(std::size_t nLength, Blocks* pOut);
    // Moves the ready blocks beyond m_nWanted to *pOut; returns their count.
    std::size_t TakeSurplus(Blocks* pOut);
    void WakeFiller();
    void Fill() noexcept;
    // Makes one ready block; called by the filler with the lock held, which it lets go meanwhile.
    void MakeBlock(std::unique_lock<std::mutex>& lock) noexcept;

    const BlockPoolLimits m_limits;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;  // the filler waits for demand or the end of the idle time
    std::condition_variable m_changed;  // the filler has started or ended
    Blocks m_ready{};
    std::size_t m_nReady = 0;
    std::size_t m_nWanted = 0;
    std::size_t m_nExpected = 0;
    std::size_t m_nLength = 0;
    Clock::time_point m_lastTake;
    bool m_bFiller = false;  // a filler thread exists
    bool m_bStarting = false;  // it does not run our code yet
    bool m_bClosed = false;
    std::uint64_t m_nHits = 0;
    std::uint64_t m_nMisses = 0;
    std::uint64_t m_nKept = 0;
};

} // namespace image
