#include "files/outputfile.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <new>
#include <thread>

#include "files/retry.h"
#include "system/threadstart.h"

namespace avifile {
namespace {
// Pieces up to this size are gathered; larger payloads go to the kernel from the caller's memory.
constexpr std::size_t kBufferSize = std::size_t(1) << 20;
constexpr std::size_t kDirectWriteMin = std::size_t(64) << 10;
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
static_assert(kStageSize % kDirectAlign == 0 && kBufferSize <= kStageSize);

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
        SetDirect(true);
}

ChunkWriter::~ChunkWriter()
{
    m_pQueue.reset();
    if (m_bDirect)
        SetDirect(false);
    for (BYTE* p : m_buffers)
        std::free(p);
}

bool ChunkWriter::Fail(int nErrno)
{
    if (m_nErrno == 0)
        m_nErrno = nErrno ? nErrno : EIO;
    return false;
}

// Turns direct I/O on the descriptor on or off; false (and no change) where the file system or
// the descriptor refuses.
bool ChunkWriter::SetDirect(bool bDirect)
{
    const int nFlags = ::fcntl(m_fd, F_GETFL);
    if (nFlags < 0)
        return false;
    const int nWanted = bDirect ? nFlags | O_DIRECT : nFlags & ~O_DIRECT;
    if (nWanted != nFlags && ::fcntl(m_fd, F_SETFL, nWanted) != 0)
        return false;
    m_bDirect = bDirect;
    return true;
}

void ChunkWriter::Append(const void* p, std::size_t n)
{
    std::memcpy(m_pBuffer + m_nBuffered, p, n);
    m_nBuffered += n;
}

// Writes every byte of the vectors at the write position, however the kernel splits the work.
bool ChunkWriter::WriteVector(iovec* pVec, int nVec)
{
    while (nVec > 0) {
        if (pVec->iov_len == 0) {
            ++pVec;
            --nVec;
            continue;
        }
        const ssize_t nDone = RetryInterrupted([&] { return ::pwritev(m_fd, pVec, nVec, off_t(m_nFlushed)); });
        if (nDone < 0)
            return Fail(errno);
        if (nDone == 0)
            return Fail(EIO);
        m_nFlushed += std::uint64_t(nDone);
        std::size_t nLeft = std::size_t(nDone);
        while (nVec > 0 && nLeft >= pVec->iov_len) {
            nLeft -= pVec->iov_len;
            ++pVec;
            --nVec;
        }
        if (nVec > 0) {
            pVec->iov_base = static_cast<BYTE*>(pVec->iov_base) + nLeft;
            pVec->iov_len -= nLeft;
        }
    }
    StartWriteback();
    return true;
}

// Direct I/O, on this thread: writes the aligned part of the buffer and keeps the rest, less than
// a block, at its start. A write the file system refuses (an alignment it wants larger) or one
// that stops off the alignment leaves direct I/O for good; the bytes not written then go through
// the page cache.
bool ChunkWriter::WriteStaged()
{
    const std::size_t nAligned = m_nBuffered & ~(kDirectAlign - 1);
    std::size_t nWritten = 0;
    while (nWritten < nAligned && m_bDirect) {
        const ssize_t nDone = RetryInterrupted(
            [&] { return ::pwrite(m_fd, m_pBuffer + nWritten, nAligned - nWritten, off_t(m_nFlushed)); });
        if (nDone < 0) {
            if (errno != EINVAL || !SetDirect(false))
                return Fail(errno);
            break;
        }
        if (nDone == 0)
            return Fail(EIO);
        nWritten += std::size_t(nDone);
        m_nFlushed += std::uint64_t(nDone);
        if (nWritten % kDirectAlign != 0 && !SetDirect(false))
            return Fail(errno);
    }
    m_nBuffered -= nWritten;
    std::memmove(m_pBuffer, m_pBuffer + nWritten, m_nBuffered);
    if (!m_bDirect && m_nBuffered > 0) {
        iovec vec{m_pBuffer, m_nBuffered};
        const bool bOk = WriteVector(&vec, 1);
        m_nBuffered = 0;
        return bOk;
    }
    return true;
}

// A full buffer in direct I/O. The first is written here, which finds out whether the file system
// takes the writes; from then on the writer's thread writes them. Where that thread or its
// buffers cannot be had (a process limit, a memory cap), every buffer is written here, as the
// first was: the same bytes, only without the overlap.
bool ChunkWriter::StageFull()
{
    if (!m_pQueue) {
        if (!WriteStaged())
            return false;
        if (m_bDirect && !m_bQueueRefused)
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

void ChunkWriter::StartQueue()
{
    std::vector<BYTE*> free;
    try {
        free.reserve(kStages);
        while (m_buffers.size() + free.size() < kStages)
            free.push_back(NewStage());
        m_pQueue = std::make_unique<DirectQueue>(m_fd, free);
        m_buffers.insert(m_buffers.end(), free.begin(), free.end());  // room reserved at construction
    } catch (const std::exception&) {
        // std::bad_alloc or std::system_error: the buffers go back, and this thread writes.
        for (BYTE* p : free)
            std::free(p);
        m_bQueueRefused = true;
    }
}

// Every queued buffer is on its way to the disk no longer.
bool ChunkWriter::Drain()
{
    if (!m_pQueue)
        return true;
    if (const int nErrno = m_pQueue->Drain())
        return Fail(nErrno);
    return true;
}

// From here on through the page cache: what is queued is written, then the buffer's aligned
// part with direct I/O and the rest through the cache.
bool ChunkWriter::LeaveDirect()
{
    if (!Drain() || !WriteStaged())
        return false;
    if (m_bDirect && !SetDirect(false))
        return Fail(errno);
    iovec vec{m_pBuffer, m_nBuffered};
    const bool bOk = WriteVector(&vec, 1);
    m_nBuffered = 0;
    return bOk;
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

bool ChunkWriter::Flush()
{
    if (Failed())
        return false;
    if (m_bDirect)
        return LeaveDirect();
    iovec vec{m_pBuffer, m_nBuffered};
    const bool bOk = WriteVector(&vec, 1);
    m_nBuffered = 0;
    return bOk;
}

bool ChunkWriter::Put(const void* p, std::size_t n)
{
    if (Failed())
        return false;
    const BYTE* pBytes = static_cast<const BYTE*>(p);
    // Near the file size limit every write goes out as it is made, so that the one that passes
    // the limit fails in the call it belongs to.
    if (m_bDirect && Tell() + n + kStages * kStageSize > m_nSizeLimit && !LeaveDirect())
        return false;
    if (m_bDirect) {
        while (n > 0) {
            const std::size_t nTake = std::min(n, kStageSize - m_nBuffered);
            Append(pBytes, nTake);
            pBytes += nTake;
            n -= nTake;
            if (m_nBuffered == kStageSize && !StageFull())
                return false;
            if (!m_bDirect)
                return Put(pBytes, n);
        }
        return true;
    }
    if (m_nBuffered + n > kBufferSize) {
        if (n >= kDirectWriteMin) {
            iovec vec[2] = {{m_pBuffer, m_nBuffered}, {const_cast<BYTE*>(pBytes), n}};
            const bool bOk = WriteVector(vec, 2);
            m_nBuffered = 0;
            return bOk;
        }
        if (!Flush())
            return false;
    }
    Append(pBytes, n);
    return true;
}

bool ChunkWriter::PutChunk(DWORD fcc, const void* p, DWORD cb)
{
    if (Failed())
        return false;
    const DWORD header[2] = {fcc, cb};
    if (cb < kDirectWriteMin || m_bDirect)
        return Put(header, sizeof(header)) && Put(p, cb) && ((cb & 1) == 0 || Put(kZeroPad, 1));

    if (!Put(header, sizeof(header)))
        return false;
    iovec vec[3] = {{m_pBuffer, m_nBuffered},
                    {const_cast<void*>(p), cb},
                    {const_cast<BYTE*>(kZeroPad), cb & 1}};
    const bool bOk = WriteVector(vec, 3);
    m_nBuffered = 0;
    return bOk;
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
    // The part still buffered is patched in the buffer, the rest in the file once every queued
    // buffer is there.
    if (nPos + n > m_nFlushed) {
        const std::uint64_t nFrom = std::max(nPos, m_nFlushed);
        std::memcpy(m_pBuffer + (nFrom - m_nFlushed), pBytes + (nFrom - nPos), std::size_t(nPos + n - nFrom));
        n = std::size_t(nFrom - nPos);
    }
    if (n == 0)
        return true;
    return Drain() && WriteCached(pBytes, n, nPos);
}

// Bytes at an unaligned place, written through the page cache.
bool ChunkWriter::WriteCached(const BYTE* p, std::size_t n, std::uint64_t nPos)
{
    const bool bDirect = m_bDirect;
    if (bDirect && !SetDirect(false))
        return Fail(errno);
    if (const int nErrno = WriteAt(m_fd, p, n, nPos))
        return Fail(nErrno);
    if (bDirect && !SetDirect(true)) {
        // What is buffered and queued then goes through the page cache.
        return LeaveDirect();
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
