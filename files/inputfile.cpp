#include "files/inputfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "files/retry.h"
#include "system/failure.h"

namespace avifile {

namespace {

// The block small reads are served from: a parse reads chunk headers and index entries one by
// one, mostly in file order.
constexpr std::size_t kBlockBytes = 16 * 1024;
// Rows one call of ReadRowsAt reads: a 1080-row picture in two, well inside IOV_MAX.
constexpr std::size_t kRowsPerRead = 1024;

// What a path names when it is not a plain file, for the reason a refusal gives.
const char* KindOf(mode_t nMode)
{
    if (S_ISDIR(nMode))
        return "it is a folder, not a file";
    if (S_ISFIFO(nMode))
        return "it is a named pipe (FIFO), not a file";
    if (S_ISSOCK(nMode))
        return "it is a socket, not a file";
    if (S_ISCHR(nMode) || S_ISBLK(nMode))
        return "it is a device, not a file";
    return "it is not a plain file";
}

} // namespace

void CopyFromFile(const InputFile* pFile, std::uint64_t nOffset, void* pTo, std::size_t nLength)
{
    pFile->CopySmall(nOffset, pTo, nLength);
}

std::unique_ptr<InputFile> InputFile::Open(const char* pszPath)
{
    // Only a plain file is opened at all: opening a FIFO waits for a writer, and opening a device
    // can do things of its own. What the name is gets checked before the open, and again on what
    // was opened, in case the name was changed in between (non-blocking, so that cannot wait).
    struct stat st {};
    if (::stat(pszPath, &st) != 0) {
        SetFailure(ErrnoText(errno));
        return nullptr;
    }
    if (!S_ISREG(st.st_mode)) {
        SetFailure(KindOf(st.st_mode));
        return nullptr;
    }
    const int fd = RetryInterrupted([&] { return ::open(pszPath, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY); });
    if (fd < 0) {
        SetFailure(ErrnoText(errno));
        return nullptr;
    }
    const char* pszRefused = nullptr;
    std::string strError;
    if (::fstat(fd, &st) != 0)
        strError = ErrnoText(errno);
    else if (!S_ISREG(st.st_mode))
        pszRefused = KindOf(st.st_mode);
    else if (st.st_size == 0)
        pszRefused = "the file is empty";
    if (pszRefused || !strError.empty()) {
        SetFailure(pszRefused ? std::string(pszRefused) : strError);
        ::close(fd);
        return nullptr;
    }
    // The frames are read front to back, mostly once: a larger read-ahead in the kernel.
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    return std::unique_ptr<InputFile>(new InputFile(fd, std::uint64_t(st.st_size)));
}

InputFile::~InputFile() { ::close(m_fd); }

std::size_t InputFile::ReadUpTo(std::uint64_t nOffset, void* pTo, std::size_t nLength) const
{
    auto* pBytes = static_cast<std::uint8_t*>(pTo);
    std::size_t nDone = 0;
    while (nDone < nLength) {
        const ssize_t n = RetryInterrupted(
            [&] { return ::pread(m_fd, pBytes + nDone, nLength - nDone, off_t(nOffset + nDone)); });
        if (n <= 0)
            break;
        nDone += std::size_t(n);
    }
    return nDone;
}

void InputFile::FailShortRead()
{
    if (errno != 0)
        SetFailure("it cannot be read: " + ErrnoText(errno));
    else
        SetFailure("the file shrank while it was being read: another program cut it short or rewrote it");
}

bool InputFile::ReadAt(std::uint64_t nOffset, void* pTo, std::size_t nLength) const
{
    errno = 0;
    if (ReadUpTo(nOffset, pTo, nLength) == nLength)
        return true;
    FailShortRead();
    return false;
}

bool InputFile::ReadRowsAt(std::uint64_t nOffset, std::size_t nRowBytes, std::size_t nRows, std::uint8_t* pFirst,
                           std::ptrdiff_t nStep) const
{
    if (nRowBytes == 0)
        return true;
    errno = 0;
    std::size_t nRow = 0;
    while (nRow < nRows) {
        iovec rows[kRowsPerRead];
        const std::size_t nCount = std::min(nRows - nRow, kRowsPerRead);
        for (std::size_t i = 0; i < nCount; ++i)
            rows[i] = {pFirst + std::ptrdiff_t(nRow + i) * nStep, nRowBytes};
        const std::uint64_t nAt = nOffset + nRow * nRowBytes;
        const ssize_t n = RetryInterrupted([&] { return ::preadv(m_fd, rows, int(nCount), off_t(nAt)); });
        if (n <= 0) {
            FailShortRead();
            return false;
        }
        nRow += std::size_t(n) / nRowBytes;
        // A read that stopped inside a row finishes that row before the next call.
        if (const std::size_t nPart = std::size_t(n) % nRowBytes) {
            std::uint8_t* pRow = pFirst + std::ptrdiff_t(nRow) * nStep;
            if (ReadUpTo(nAt + std::size_t(n), pRow + nPart, nRowBytes - nPart) != nRowBytes - nPart) {
                FailShortRead();
                return false;
            }
            ++nRow;
        }
    }
    return true;
}

void InputFile::CopySmall(std::uint64_t nOffset, void* pTo, std::size_t nLength) const
{
    auto* pBytes = static_cast<std::uint8_t*>(pTo);
    if (nLength > kBlockBytes / 2) {
        const std::size_t nGot = ReadUpTo(nOffset, pBytes, nLength);
        std::memset(pBytes + nGot, 0, nLength - nGot);
        return;
    }
    std::lock_guard<std::mutex> lock(m_blockMutex);
    if (nOffset < m_nBlockAt || nOffset + nLength > m_nBlockAt + m_block.size()) {
        m_nBlockAt = nOffset / 4096 * 4096;
        m_block.resize(kBlockBytes);
        m_block.resize(ReadUpTo(m_nBlockAt, m_block.data(), kBlockBytes));
    }
    const std::uint64_t nInside = nOffset - std::min(nOffset, m_nBlockAt);
    const std::size_t nHave =
        nOffset >= m_nBlockAt && nInside < m_block.size() ? std::min<std::size_t>(nLength, m_block.size() - nInside) : 0;
    if (nHave > 0)
        std::memcpy(pBytes, m_block.data() + nInside, nHave);
    std::memset(pBytes + nHave, 0, nLength - nHave);
}

} // namespace avifile
