#include "platform/avifile/aviwrite_output.h"

#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/avifile/avirecords.h"

namespace avifile {
namespace {
// Pieces up to this size are gathered; larger payloads go to the kernel from the caller's memory.
constexpr std::size_t kBufferSize = std::size_t(1) << 20;
constexpr std::size_t kDirectWriteMin = std::size_t(64) << 10;
// Writeback is started behind the writer in steps of this size, so that the disk works while
// later frames are still being copied and the final fsync has little left to wait for.
constexpr std::uint64_t kWritebackStep = std::uint64_t(32) << 20;
const BYTE kZeroPad[1] = {0};
} // namespace

ChunkWriter::ChunkWriter(int fd) : m_fd(fd) { m_buffer.reserve(kBufferSize); }

bool ChunkWriter::Fail(int nErrno)
{
    if (m_nErrno == 0)
        m_nErrno = nErrno ? nErrno : EIO;
    return false;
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
    iovec vec{m_buffer.data(), m_buffer.size()};
    const bool bOk = WriteVector(&vec, 1);
    m_buffer.clear();
    return bOk;
}

bool ChunkWriter::Put(const void* p, std::size_t n)
{
    if (Failed())
        return false;
    if (m_buffer.size() + n > kBufferSize) {
        if (n >= kDirectWriteMin) {
            iovec vec[2] = {{m_buffer.data(), m_buffer.size()}, {const_cast<void*>(p), n}};
            const bool bOk = WriteVector(vec, 2);
            m_buffer.clear();
            return bOk;
        }
        if (!Flush())
            return false;
    }
    const BYTE* pBytes = static_cast<const BYTE*>(p);
    m_buffer.insert(m_buffer.end(), pBytes, pBytes + n);
    return true;
}

bool ChunkWriter::PutChunk(DWORD fcc, const void* p, DWORD cb)
{
    if (Failed())
        return false;
    const DWORD header[2] = {fcc, cb};
    if (cb < kDirectWriteMin)
        return Put(header, sizeof(header)) && Put(p, cb) && ((cb & 1) == 0 || Put(kZeroPad, 1));

    if (!Put(header, sizeof(header)))
        return false;
    iovec vec[3] = {{m_buffer.data(), m_buffer.size()},
                    {const_cast<void*>(p), cb},
                    {const_cast<BYTE*>(kZeroPad), cb & 1}};
    const bool bOk = WriteVector(vec, 3);
    m_buffer.clear();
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
    if (nPos >= m_nFlushed) {
        std::memcpy(m_buffer.data() + (nPos - m_nFlushed), p, n);
        return true;
    }
    if (nPos + n > m_nFlushed && !Flush())
        return false;
    const BYTE* pBytes = static_cast<const BYTE*>(p);
    while (n > 0) {
        const ssize_t nDone = ::pwrite(m_fd, pBytes, n, off_t(nPos));
        if (nDone < 0) {
            if (errno == EINTR)
                continue;
            return Fail(errno);
        }
        if (nDone == 0)
            return Fail(EIO);
        pBytes += nDone;
        nPos += std::uint64_t(nDone);
        n -= std::size_t(nDone);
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
