// A file mapped read-only into memory for the life of the object. Reads of it survive the file
// shrinking underneath (see shrinkguard.h): what they got there is then known to be damaged.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/avifile/filespan.h"
#include "platform/avifile/shrinkguard.h"

namespace avifile {

class MappedFile {
public:
    // Null when the file cannot be opened or mapped (or is empty).
    static std::unique_ptr<MappedFile> Open(const char* pszPath);
    ~MappedFile();
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    FileSpan Span() const { return FileSpan(m_pData, 0, m_nSize); }

    // Lets go of the pages from the one that holds nBegin to the last one wholly before nEnd:
    // they leave this process's memory, the page cache keeps the data, and reading them again
    // faults them back in. The bytes stay valid to read at any time, so another thread reading
    // there is slowed, never harmed.
    void Release(std::uint64_t nBegin, std::uint64_t nEnd) const;

    // True when bytes read from [nOffset, nOffset + nLength) may not be the file's: the file has
    // shrunk since it was mapped, and a page of that range or before it was gone when read.
    bool Damaged(std::uint64_t nOffset, std::uint64_t nLength) const { return m_guard.Damaged(nOffset, nLength); }

private:
    MappedFile(const std::uint8_t* pData, std::uint64_t nSize) : m_pData(pData), m_nSize(nSize), m_guard(pData, nSize)
    {
    }

    const std::uint8_t* m_pData;
    std::uint64_t m_nSize;
    ShrinkGuard m_guard;
};

} // namespace avifile
