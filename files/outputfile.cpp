#include "files/outputfile.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <new>
#include <string>
#include <thread>

#include "files/retry.h"
#include "system/threadstart.h"

namespace avifile {
namespace {
// Direct I/O wants offsets, lengths and memory aligned to the device's block, which no common
// device makes larger than this.
constexpr std::size_t kDirectAlign = 4096;
// A staging buffer of direct I/O: each write hands the disk this much at once. One fills while
// the others are on their way to the disk.
constexpr std::size_t kStageSize = std::size_t(4) << 20;
constexpr std::size_t kStages = 3;
// Writeback is started behind the writer in steps of this size, so that the disk works while
// later frames are still being copied and the final fsync has little left to wait for.
constexpr std::uint64_t kWritebackStep = std::uint64_t(32) << 20;
const BYTE kZeroPad[1] = {0};
static_assert(kStageSize % kDirectAlign == 0);

// Huge pages where the system gives them: a direct write pins two pages of the buffer instead of
// a thousand, and filling it first faults it in two pieces.
constexpr std::size_t kHugePage = std::size_t(2) << 20;
static_assert(kStageSize % kHugePage == 0);

BYTE* NewStage()
{
    void* p = std::aligned_alloc(kHugePage, kStageSize);
    if (!p)
        throw std::bad_alloc();
    (void)::madvise(p, kStageSize, MADV_HUGEPAGE);  // advice only
    return static_cast<BYTE*>(p);
}

// Writes all n bytes at nPos; 0 or the errno of the failure.
int WriteAt(int fd, const BYTE* p, std::size_t n, std::uint64_t nPos)
{
    while (n > 0) {
        const ssize_t nDone = RetryInterrupted([&] { return ::pwrite(fd, p, n, off_t(nPos)); });
        if (nDone < 0)
            return errno ? errno : EIO;
        if (nDone == 0)
            return EIO;
        p += nDone;
        nPos += std::uint64_t(nDone);
        n -= std::size_t(nDone);
    }
    return 0;
}
} // namespace

// The thread that writes full staging buffers, in order, and hands them back empty.
class ChunkWriter::DirectQueue {
public:
    DirectQueue(int fd, std::vector<BYTE*> free) : m_fd(fd), m_free(std::move(free))
    {
        m_thread = StartThread([this] { Run(); });
    }
    ~DirectQueue()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_bQuit = true;
        }
        m_changed.notify_all();
        m_thread.join();
    }
    DirectQueue(const DirectQueue&) = delete;
    DirectQueue& operator=(const DirectQueue&) = delete;

    // Queues a full buffer and answers an empty one, once there is one; 0 or the errno of an
    // earlier write that failed.
    int Submit(BYTE* p, std::uint64_t nPos, BYTE** ppEmpty)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_jobs.push_back({p, nPos});
        m_changed.notify_all();
        m_changed.wait(lock, [this] { return !m_free.empty() || m_nErrno != 0; });
        if (m_nErrno != 0)
            return m_nErrno;
        *ppEmpty = m_free.back();
        m_free.pop_back();
        return 0;
    }

    // Waits until every queued buffer is written; 0 or the errno of the first that failed.
    int Drain()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [this] { return (m_jobs.empty() && !m_bWriting) || m_nErrno != 0; });
        return m_nErrno;
    }

private:
    struct Job {
        BYTE* p;
        std::uint64_t nPos;
    };

    void Run()
    {
        // Signals stay with the threads that were there before.
        sigset_t all;
        sigfillset(&all);
        ::pthread_sigmask(SIG_BLOCK, &all, nullptr);
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            m_changed.wait(lock, [this] { return m_bQuit || (!m_jobs.empty() && m_nErrno == 0); });
            if (m_bQuit)
                return;
            const Job job = m_jobs.front();
            m_jobs.pop_front();
            m_bWriting = true;
            lock.unlock();
            const int nErrno = WriteAt(m_fd, job.p, kStageSize, job.nPos);
            lock.lock();
            m_bWriting = false;
            m_free.push_back(job.p);
            if (nErrno != 0 && m_nErrno == 0)
                m_nErrno = nErrno;
            m_changed.notify_all();
        }
    }

    const int m_fd;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Job> m_jobs;
    std::vector<BYTE*> m_free;
    int m_nErrno = 0;
    bool m_bWriting = false;
    bool m_bQuit = false;
    std::thread m_thread;
};

ChunkWriter::ChunkWriter(int fd, bool bTryDirect) : m_fd(fd)
{
    m_buffers.reserve(kStages);
    m_buffers.push_back(NewStage());
    m_pBuffer = m_buffers.front();
    rlimit limit{};
    if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        m_nSizeLimit = limit.rlim_cur;
    struct stat st {};
    if (bTryDirect && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode))
        m_directFd = OpenDirect(fd);
}

ChunkWriter::~ChunkWriter()
{
    EndDirect();
    for (BYTE* p : m_buffers)
        std::free(p);
}

bool ChunkWriter::Fail(int nErrno)
{
    if (m_nErrno == 0)
        m_nErrno = nErrno ? nErrno : EIO;
    return false;
}

// A descriptor of the writer's own on the same file, opened for direct I/O, so that the caller's
// descriptor keeps its flags and takes the writes that go through the page cache; -1 where the
// file system (or a system without /proc) refuses.
int ChunkWriter::OpenDirect(int fd)
{
    const std::string strPath = "/proc/self/fd/" + std::to_string(fd);
    return RetryInterrupted([&] { return ::open(strPath.c_str(), O_WRONLY | O_DIRECT | O_CLOEXEC); });
}

// Direct I/O is over: the queued buffers are written (a failure sticks) and the writer's own
// descriptor goes. What is still buffered goes through the page cache from here on.
bool ChunkWriter::EndDirect()
{
    bool bOk = true;
    if (m_pQueue) {
        if (const int nErrno = m_pQueue->Drain())
            bOk = Fail(nErrno);
        m_pQueue.reset();
    }
    if (m_directFd >= 0) {
        ::close(m_directFd);
        m_directFd = -1;
    }
    return bOk;
}

void ChunkWriter::Append(const void* p, std::size_t n)
{
    std::memcpy(m_pBuffer + m_nBuffered, p, n);
    m_nBuffered += n;
}

// The buffer's bytes through the page cache, at the write position, with writeback started
// behind them.
bool ChunkWriter::WriteBuffered()
{
    if (m_nBuffered == 0)
        return true;
    if (const int nErrno = WriteAt(m_fd, m_pBuffer, m_nBuffered, m_nFlushed))
        return Fail(nErrno);
    m_nFlushed += m_nBuffered;
    m_nBuffered = 0;
    StartWriteback();
    return true;
}

// A full buffer. With direct I/O the first is written here, which finds out whether the file
// system takes the writes (one that refuses them sends this buffer and every later one through
// the page cache); from then on the writer's thread writes them while the next one fills. Where
// that thread or its buffers cannot be had (a process limit, a memory cap), every buffer is
// written here, as the first was: the same bytes, only without the overlap.
bool ChunkWriter::StageFull()
{
    if (!Direct())
        return WriteBuffered();
    if (!m_pQueue) {
        if (const int nErrno = WriteAt(m_directFd, m_pBuffer, kStageSize, m_nFlushed)) {
            if (nErrno != EINVAL || m_nFlushed != 0)
                return Fail(nErrno);
            EndDirect();
            return WriteBuffered();
        }
        m_nFlushed += kStageSize;
        m_nBuffered = 0;
        if (!m_bQueueRefused)
            StartQueue();
        return true;
    }
    BYTE* pEmpty = nullptr;
    if (const int nErrno = m_pQueue->Submit(m_pBuffer, m_nFlushed, &pEmpty))
        return Fail(nErrno);
    m_pBuffer = pEmpty;
    m_nFlushed += kStageSize;
    m_nBuffered = 0;
    return true;
}

// The whole blocks of a buffer that is not full, with direct I/O once the queue is written; the
// rest, less than a block, stays at the buffer's start for the page cache. A file system that
// refuses the write leaves all of it to the page cache.
bool ChunkWriter::WriteAlignedPart()
{
    if (m_pQueue) {
        if (const int nErrno = m_pQueue->Drain())
            return Fail(nErrno);
    }
    const std::size_t nAligned = m_nBuffered & ~(kDirectAlign - 1);
    if (nAligned == 0)
        return true;
    if (const int nErrno = WriteAt(m_directFd, m_pBuffer, nAligned, m_nFlushed))
        return nErrno == EINVAL || Fail(nErrno);
    m_nFlushed += nAligned;
    m_nBuffered -= nAligned;
    std::memmove(m_pBuffer, m_pBuffer + nAligned, m_nBuffered);
    return true;
}

void ChunkWriter::StartQueue()
{
    std::vector<BYTE*> free;
    try {
        free.reserve(kStages);
        while (m_buffers.size() + free.size() < kStages)
            free.push_back(NewStage());
        m_pQueue = std::make_unique<DirectQueue>(m_directFd, free);
        m_buffers.insert(m_buffers.end(), free.begin(), free.end());  // room reserved at construction
    } catch (const std::exception&) {
        // std::bad_alloc or std::system_error: the buffers go back, and this thread writes.
        for (BYTE* p : free)
            std::free(p);
        m_bQueueRefused = true;
    }
}

void ChunkWriter::StartWriteback()
{
    const std::uint64_t nPending = m_nFlushed - m_nWritebackStart;
    if (nPending < kWritebackStep)
        return;
    // Advice only: a failure here shows again, for certain, in the fsync that completes the file.
    (void)::sync_file_range(m_fd, off64_t(m_nWritebackStart), off64_t(nPending), SYNC_FILE_RANGE_WRITE);
    m_nWritebackStart = m_nFlushed;
}

// The end of the file: what is queued is written, then the unaligned tail and the patches of
// bytes already handed on, once, through the page cache.
bool ChunkWriter::Flush()
{
    if (Failed())
        return false;
    if (Direct() && !WriteAlignedPart())
        return false;
    if (!EndDirect() || !WriteBuffered())
        return false;
    for (const LatePatch& patch : m_patches) {
        if (const int nErrno = WriteAt(m_fd, patch.bytes.data(), patch.bytes.size(), patch.nPos))
            return Fail(nErrno);
    }
    m_patches.clear();
    return true;
}

bool ChunkWriter::Put(const void* p, std::size_t n)
{
    if (Failed())
        return false;
    const BYTE* pBytes = static_cast<const BYTE*>(p);
    // Near the file size limit every write goes out as it is made, so that the one that passes
    // the limit fails in the call it belongs to.
    const bool bNearLimit = Tell() + n + kStages * kStageSize > m_nSizeLimit;
    if (bNearLimit && Direct() && !EndDirect())
        return false;
    while (n > 0) {
        const std::size_t nTake = std::min(n, kStageSize - m_nBuffered);
        Append(pBytes, nTake);
        pBytes += nTake;
        n -= nTake;
        if (m_nBuffered == kStageSize && !StageFull())
            return false;
    }
    return !bNearLimit || WriteBuffered();
}

bool ChunkWriter::PutChunk(DWORD fcc, const void* p, DWORD cb)
{
    const DWORD header[2] = {fcc, cb};
    return Put(header, sizeof(header)) && Put(p, cb) && ((cb & 1) == 0 || Put(kZeroPad, 1));
}

std::uint64_t ChunkWriter::StartTag(DWORD fcc)
{
    const DWORD header[2] = {fcc, 0};
    Put(header, sizeof(header));
    return Tell();
}

bool ChunkWriter::EndTag(std::uint64_t nBodyStart)
{
    const std::uint64_t nSize = Tell() - nBodyStart;
    if (nSize > UINT32_MAX)
        return Fail(EFBIG);
    if ((nSize & 1) && !Put(kZeroPad, 1))
        return false;
    const DWORD dwSize = DWORD(nSize);
    return Patch(nBodyStart - sizeof(dwSize), &dwSize, sizeof(dwSize));
}

bool ChunkWriter::Patch(std::uint64_t nPos, const void* p, std::size_t n)
{
    if (Failed())
        return false;
    if (nPos + n > Tell())
        return Fail(EINVAL);
    const BYTE* pBytes = static_cast<const BYTE*>(p);
    // The part still buffered is patched in the buffer; the part handed on is kept for the end,
    // when it goes through the page cache after everything else (a later patch of the same bytes
    // comes later, and wins).
    if (nPos + n > m_nFlushed) {
        const std::uint64_t nFrom = std::max(nPos, m_nFlushed);
        std::memcpy(m_pBuffer + (nFrom - m_nFlushed), pBytes + (nFrom - nPos), std::size_t(nPos + n - nFrom));
        n = std::size_t(nFrom - nPos);
    }
    if (n == 0)
        return true;
    try {
        m_patches.push_back({nPos, std::vector<BYTE>(pBytes, pBytes + n)});
    } catch (const std::bad_alloc&) {
        return Fail(ENOMEM);
    }
    return true;
}

void ChunkBuffer::Put(const void* p, std::size_t n)
{
    const BYTE* pBytes = static_cast<const BYTE*>(p);
    m_bytes.insert(m_bytes.end(), pBytes, pBytes + n);
}

std::size_t ChunkBuffer::StartTag(DWORD fcc)
{
    PutDword(fcc);
    PutDword(0);
    return Tell();
}

void ChunkBuffer::EndTag(std::size_t nBodyStart)
{
    const DWORD dwSize = DWORD(Tell() - nBodyStart);
    if (dwSize & 1)
        m_bytes.push_back(0);
    std::memcpy(m_bytes.data() + nBodyStart - sizeof(dwSize), &dwSize, sizeof(dwSize));
}

void ChunkBuffer::PutChunk(DWORD fcc, const void* p, std::size_t n)
{
    const std::size_t nStart = StartTag(fcc);
    Put(p, n);
    EndTag(nStart);
}

} // namespace avifile
