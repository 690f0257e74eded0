#include "platform/avifile/mappedfile.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace avifile {

std::unique_ptr<MappedFile> MappedFile::Open(const char* pszPath)
{
    const int fd = ::open(pszPath, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    struct stat st {};
    void* p = MAP_FAILED;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0)
        p = ::mmap(nullptr, std::size_t(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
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
