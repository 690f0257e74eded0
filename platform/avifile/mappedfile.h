// A file mapped read-only into memory for the life of the object.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/avifile/filespan.h"

namespace avifile {

class MappedFile {
public:
    // Null when the file cannot be opened or mapped (or is empty).
    static std::unique_ptr<MappedFile> Open(const char* pszPath);
    ~MappedFile();
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    FileSpan Span() const { return FileSpan(m_pData, 0, m_nSize); }

private:
    MappedFile(const std::uint8_t* pData, std::uint64_t nSize) : m_pData(pData), m_nSize(nSize) {}

    const std::uint8_t* m_pData;
    std::uint64_t m_nSize;
};

} // namespace avifile
