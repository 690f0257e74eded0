#include "platform/avifile/aviwrite_output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/avifile/avirecords.h"

namespace avifile {
namespace {
// Pieces up to this size are gathered; larger payloads go to the kernel from the caller's memory.
constexpr std::size_t kBufferSize = std::size_t(1) << 20;
constexpr std::size_t kDirectWriteMin = std::size_t(64) << 10;
// Direct I/O wants offsets, lengths and memory aligned to the device's block, which no common
// device makes larger than this.
constexpr std::size_t kDirectAlign = 4096;
// The staging buffer of direct I/O: each write hands the disk this much at once.
constexpr std::size_t kStageSize = std::size_t(4) << 20;
// Writeback is started behind the writer in steps of this size, so that the disk works while
// later frames are still being copied and the final fsync has little left to wait for.
constexpr std::uint64_t kWritebackStep = std::uint64_t(32) << 20;
const BYTE kZeroPad[1] = {0};
static_assert(kStageSize % kDirectAlign == 0 && kBufferSize <= kStageSize);
} // namespace

ChunkWriter::ChunkWriter(int fd, bool bTryDirect)
    : m_fd(fd), m_pBuffer(static_cast<BYTE*>(std::aligned_alloc(kDirectAlign, kStageSize)))
{
    if (!m_pBuffer)
        throw std::bad_alloc();
    struct stat st {};
    if (bTryDirect && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode))
        SetDirect(true);
}

ChunkWriter::~ChunkWriter()
{
    if (m_bDirect)
        SetDirect(false);
    std::free(m_pBuffer);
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

// Writes every byte of the vectors, however the kernel splits the work.
bool ChunkWriter::WriteVector(iovec* pVec, int nVec)
{
    while (nVec > 0) {
        if (pVec->iov_len == 0) {
            ++pVec;
            --nVec;
            continue;
        }
        const ssize_t nDone = ::writev(m_fd, pVec, nVec);
        if (nDone < 0) {
            if (errno == EINTR)
                continue;
            return Fail(errno);
        }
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

// Direct I/O: writes the aligned part of the staging buffer and keeps the rest, less than a block,
// at its start. A write the file system refuses (an alignment it wants larger) or one that stops
// off the alignment leaves direct I/O for good; the bytes not written then stay buffered.
bool ChunkWriter::WriteStaged()
{
    const std::size_t nAligned = m_nBuffered & ~(kDirectAlign - 1);
    std::size_t nWritten = 0;
    while (nWritten < nAligned && m_bDirect) {
        const ssize_t nDone = ::write(m_fd, m_pBuffer + nWritten, nAligned - nWritten);
        if (nDone < 0) {
            if (errno == EINTR)
                continue;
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
    if (m_bDirect) {
        if (!WriteStaged())
            return false;
        // The tail, shorter than a block, goes through the page cache.
        if (m_bDirect && !SetDirect(false))
            return Fail(errno);
    }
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
    if (m_bDirect) {
        while (n > 0) {
            const std::size_t nTake = std::min(n, kStageSize - m_nBuffered);
            Append(pBytes, nTake);
            pBytes += nTake;
            n -= nTake;
            if (m_nBuffered == kStageSize && !WriteStaged())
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
    if (cb < kDirectWriteMin)
        return Put(header, sizeof(header)) && Put(p, cb) && ((cb & 1) == 0 || Put(kZeroPad, 1));
    if (m_bDirect) {
        if (!Put(header, sizeof(header)) || !Put(p, cb) || ((cb & 1) && !Put(kZeroPad, 1)))
            return false;
        if (!m_bDirect)
            return Flush();
        // A large sample is in the file when its write returns, so that a failure shows at the
        // sample it belongs to: the aligned part of the buffer goes out, and the tail, shorter
        // than a block, is written through the page cache too but stays buffered, to go out again
        // at the start of the next aligned write.
        if (!WriteStaged())
            return false;
        return !m_bDirect ? Flush() : WriteCached(m_pBuffer, m_nBuffered, m_nFlushed);
    }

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
    // The part still buffered is patched in the buffer, the rest in the file.
    if (nPos + n > m_nFlushed) {
        const std::uint64_t nFrom = std::max(nPos, m_nFlushed);
        std::memcpy(m_pBuffer + (nFrom - m_nFlushed), pBytes + (nFrom - nPos), std::size_t(nPos + n - nFrom));
        n = std::size_t(nFrom - nPos);
    }
    if (n == 0)
        return true;
    return WriteCached(pBytes, n, nPos);
}

// Bytes at an unaligned place, written through the page cache at nPos without moving the file
// position.
bool ChunkWriter::WriteCached(const BYTE* p, std::size_t n, std::uint64_t nPos)
{
    const bool bDirect = m_bDirect;
    if (bDirect && !SetDirect(false))
        return Fail(errno);
    while (n > 0) {
        const ssize_t nDone = ::pwrite(m_fd, p, n, off_t(nPos));
        if (nDone < 0) {
            if (errno == EINTR)
                continue;
            return Fail(errno);
        }
        if (nDone == 0)
            return Fail(EIO);
        p += nDone;
        nPos += std::uint64_t(nDone);
        n -= std::size_t(nDone);
    }
    if (bDirect && !SetDirect(true))
        m_bDirect = false;  // the buffer's bytes then go through the page cache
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
