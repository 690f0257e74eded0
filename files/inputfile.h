// The file a reader reads: opened once, read with pread where each piece is wanted, never mapped.
//
// Headers and indexes are small reads through FileSpan (served from one block kept here); a
// frame's bytes go straight into the buffer that needs them with ReadAt. A file that shrinks
// while it is read (another program cuts or rewrites it) is a read that comes up short: ReadAt
// says so, and the caller refuses the frame with that reason.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "files/filespan.h"

namespace avifile {

class InputFile {
public:
    // Null (and the failure reason set) when the path is not a plain file, cannot be opened, or
    // is empty.
    static std::unique_ptr<InputFile> Open(const char* pszPath);
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    // The size when the file was opened; every offset the parse keeps lies inside it.
    std::uint64_t Size() const { return m_nSize; }
    FileSpan Span() const { return FileSpan(this, 0, m_nSize); }

    // Reads exactly nLength bytes at nOffset into pTo. False, with the reason set, when the file
    // ends before them (it has shrunk since it was opened) or the read fails.
    bool ReadAt(std::uint64_t nOffset, void* pTo, std::size_t nLength) const;
    // Reads nRows rows of nRowBytes, stored one after another from nOffset, each straight into
    // its own place: the first at pFirst, the next nStep bytes on (a negative step lays them out
    // in the opposite order). False, with the reason set, as ReadAt.
    bool ReadRowsAt(std::uint64_t nOffset, std::size_t nRowBytes, std::size_t nRows, std::uint8_t* pFirst,
                    std::ptrdiff_t nStep) const;

    // For FileSpan: copies nLength bytes at nOffset, served from a block of the file kept for
    // the many small reads of a parse. What the file no longer holds reads as zeros.
    void CopySmall(std::uint64_t nOffset, void* pTo, std::size_t nLength) const;

private:
    InputFile(int fd, std::uint64_t nSize) : m_fd(fd), m_nSize(nSize) {}
    // Bytes read at nOffset, up to nLength: fewer only at the file's end (or a failed read).
    std::size_t ReadUpTo(std::uint64_t nOffset, void* pTo, std::size_t nLength) const;
    // The reason a read that came up short gives.
    static void FailShortRead();

    const int m_fd;
    const std::uint64_t m_nSize;
    mutable std::mutex m_blockMutex;
    mutable std::vector<std::uint8_t> m_block;
    mutable std::uint64_t m_nBlockAt = 0;
};

} // namespace avifile
