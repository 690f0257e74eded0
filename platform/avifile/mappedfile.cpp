#include "platform/avifile/mappedfile.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/avifile/failure.h"

namespace avifile {

namespace {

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

std::unique_ptr<MappedFile> MappedFile::Open(const char* pszPath)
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
    const int fd = ::open(pszPath, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        SetFailure(ErrnoText(errno));
        return nullptr;
    }
    void* p = MAP_FAILED;
    if (::fstat(fd, &st) != 0)
        SetFailure(ErrnoText(errno));
    else if (!S_ISREG(st.st_mode))
        SetFailure(KindOf(st.st_mode));
    else if (st.st_size == 0)
        SetFailure("the file is empty");
    else if ((p = ::mmap(nullptr, std::size_t(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0)) == MAP_FAILED)
        SetFailure("it cannot be mapped into memory: " + ErrnoText(errno));
    ::close(fd);  // the mapping keeps the file
    if (p == MAP_FAILED)
        return nullptr;
    // The frames are read front to back, mostly once.
    ::madvise(p, std::size_t(st.st_size), MADV_SEQUENTIAL);
    return std::unique_ptr<MappedFile>(new MappedFile(static_cast<const std::uint8_t*>(p), std::uint64_t(st.st_size)));
}

void MappedFile::Release(std::uint64_t nBegin, std::uint64_t nEnd) const
{
    static const std::uint64_t s_nPage = std::uint64_t(::sysconf(_SC_PAGESIZE));
    if (nEnd > m_nSize)
        nEnd = m_nSize;
    nBegin = nBegin / s_nPage * s_nPage;
    nEnd = nEnd / s_nPage * s_nPage;
    if (nBegin >= nEnd)
        return;
    // A read-only mapping of a file: dropping the page references loses nothing.
    ::madvise(const_cast<std::uint8_t*>(m_pData) + nBegin, std::size_t(nEnd - nBegin), MADV_DONTNEED);
}

MappedFile::~MappedFile() { ::munmap(const_cast<std::uint8_t*>(m_pData), std::size_t(m_nSize)); }

} // namespace avifile
