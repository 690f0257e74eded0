#include "image/blockpool.h"

#include <algorithm>
#include <new>
#include <thread>

#include "image/blockmap.h"

namespace image {

BlockPool::BlockPool(const BlockPoolLimits& limits) noexcept : m_limits(limits) {}

BlockPool::~BlockPool() { Close(); }

void* BlockPool::Take(std::size_t nLength) noexcept
{
    Blocks old{};
    std::size_t nOld = 0;
    std::size_t nOldLength = nLength;
    void* p = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const std::size_t nCapacity = Capacity(nLength);
        if (!m_bClosed && nCapacity > 0) {
            if (nLength != m_nLength) {
                nOldLength = m_nLength;
                nOld = Rekey(nLength, &old);
            }
            if (m_nExpected > 0) {
                --m_nExpected;
                m_nWanted = std::min(nCapacity, m_nExpected);
            } else {
                m_nWanted = std::min(nCapacity, m_nWanted + m_limits.nGrowth);
            }
            m_lastTake = Clock::now();
            if (m_nReady > 0) {
                p = m_ready[--m_nReady];
                ++m_nHits;
            } else {
                ++m_nMisses;
            }
            if (nOld == 0)
                nOld = TakeSurplus(&old);
            WakeFiller();
        }
    }
    for (std::size_t i = 0; i < nOld; ++i)
        blockmap::Unmap(old[i], nOldLength);
    return p ? p : blockmap::Map(nLength);
}

void BlockPool::Expect(std::size_t nLength, std::size_t nCount) noexcept
{
    Blocks old{};
    std::size_t nOld = 0;
    std::size_t nOldLength = nLength;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const std::size_t nCapacity = Capacity(nLength);
        if (m_bClosed || nCapacity == 0 || nCount == 0)
            return;
        if (nLength != m_nLength) {
            nOldLength = m_nLength;
            nOld = Rekey(nLength, &old);
        }
        m_nExpected = nCount;
        m_nWanted = std::min(nCapacity, nCount);
        m_lastTake = Clock::now();
        if (nOld == 0)
            nOld = TakeSurplus(&old);
        WakeFiller();
    }
    for (std::size_t i = 0; i < nOld; ++i)
        blockmap::Unmap(old[i], nOldLength);
}

void BlockPool::Give(void* p, std::size_t nLength) noexcept
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Kept only while blocks of this length are being taken: a block already faulted in
        // saves the filler a fresh one.
        if (!m_bClosed && m_bFiller && nLength == m_nLength && m_nReady < m_nWanted) {
            m_ready[m_nReady++] = p;
            ++m_nKept;
            return;
        }
    }
    blockmap::Unmap(p, nLength);
}

void BlockPool::Close() noexcept
{
    Blocks old{};
    std::size_t nOld = 0;
    std::size_t nOldLength = 0;
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_bClosed = true;
        nOldLength = m_nLength;
        nOld = TakeAllReady(&old);
        m_nWanted = 0;
        m_nExpected = 0;
        m_wake.notify_all();
        // The filler ends after the block it is making, a few milliseconds at most.
        m_changed.wait(lock, [&] { return !m_bFiller; });
    }
    for (std::size_t i = 0; i < nOld; ++i)
        blockmap::Unmap(old[i], nOldLength);
}

BlockPool::Stats BlockPool::GetStats() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    Stats stats;
    stats.nLength = m_nLength;
    stats.nReady = m_nReady;
    stats.nWanted = m_nWanted;
    stats.nExpected = m_nExpected;
    stats.bFiller = m_bFiller;
    stats.nHits = m_nHits;
    stats.nMisses = m_nMisses;
    stats.nKept = m_nKept;
    return stats;
}

void BlockPool::BeforeFork() noexcept
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_changed.wait(lock, [&] { return !m_bStarting; });
    lock.release();  // held across the fork; unlocked on both sides after it
}

void BlockPool::AfterForkInParent() noexcept { m_mutex.unlock(); }

void BlockPool::AfterForkInChild() noexcept
{
    // The filler did not come along, and it may have been waiting on a condition variable: the
    // child's copies still count it as a waiter. Fresh ones (the old ones cannot be destroyed
    // with a waiter that will never wake) keep the child from waiting on a ghost.
    ::new (static_cast<void*>(&m_wake)) std::condition_variable;
    ::new (static_cast<void*>(&m_changed)) std::condition_variable;
    for (std::size_t i = 0; i < m_nReady; ++i)
        blockmap::Unmap(m_ready[i], m_nLength);
    m_nReady = 0;
    m_nWanted = 0;
    m_nExpected = 0;
    m_bFiller = false;
    m_bStarting = false;
    m_mutex.unlock();
}

std::size_t BlockPool::Capacity(std::size_t nLength) const
{
    if (nLength == 0)
        return 0;
    return std::min({m_limits.nMaxBlocks, BlockPoolLimits::kMaxBlocks, m_limits.nMaxBytes / nLength});
}

std::size_t BlockPool::Rekey(std::size_t nLength, Blocks* pOut)
{
    m_nLength = nLength;
    m_nWanted = 0;
    m_nExpected = 0;
    return TakeAllReady(pOut);
}

std::size_t BlockPool::TakeSurplus(Blocks* pOut)
{
    std::size_t nCount = 0;
    while (m_nReady > m_nWanted)
        (*pOut)[nCount++] = m_ready[--m_nReady];
    return nCount;
}

std::size_t BlockPool::TakeAllReady(Blocks* pOut)
{
    const std::size_t nCount = m_nReady;
    std::copy_n(m_ready.begin(), nCount, pOut->begin());
    m_nReady = 0;
    return nCount;
}

void BlockPool::WakeFiller()
{
    if (m_bFiller) {
        m_wake.notify_one();
        return;
    }
    try {
        // Detached: it ends at Close, and a forked child has no thread to join.
        std::thread(&BlockPool::Fill, this).detach();
        m_bFiller = true;
        m_bStarting = true;
    } catch (...) {
        // Without a filler every block is mapped fresh by its taker, as without a pool.
    }
}

void BlockPool::Fill() noexcept
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_bStarting = false;
    m_changed.notify_all();
    while (!m_bClosed) {
        if (m_nReady < m_nWanted) {
            MakeBlock(lock);
            continue;
        }
        if (m_nWanted == 0) {
            m_wake.wait(lock);
            continue;
        }
        const Clock::time_point idleEnd = m_lastTake + m_limits.idle;
        if (Clock::now() < idleEnd) {
            m_wake.wait_until(lock, idleEnd);
            continue;
        }
        // Nobody took a block for a while: give everything back until blocks are taken again.
        Blocks old{};
        const std::size_t nOldLength = m_nLength;
        const std::size_t nOld = TakeAllReady(&old);
        m_nWanted = 0;
        m_nExpected = 0;
        lock.unlock();
        for (std::size_t i = 0; i < nOld; ++i)
            blockmap::Unmap(old[i], nOldLength);
        lock.lock();
    }
    m_bFiller = false;
    m_changed.notify_all();
    // Nothing of the pool is touched from here on: a closed pool may already be gone.
}

void BlockPool::MakeBlock(std::unique_lock<std::mutex>& lock) noexcept
{
    const std::size_t nLength = m_nLength;
    lock.unlock();
    void* p = blockmap::Map(nLength);
    const bool bReady = p && blockmap::Populate(p, nLength);
    lock.lock();
    if (bReady && !m_bClosed && nLength == m_nLength && m_nReady < m_nWanted) {
        m_ready[m_nReady++] = p;
        return;
    }
    if (!bReady)
        m_nWanted = m_nReady;  // memory is short: make no more until blocks are taken again
    lock.unlock();
    if (p)
        blockmap::Unmap(p, nLength);
    lock.lock();
}

} // namespace image
