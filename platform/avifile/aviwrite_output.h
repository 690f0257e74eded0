// Writing RIFF chunks: to a file descriptor (ChunkWriter) and to memory (ChunkBuffer).
//
// Both follow the usual RIFF writer pattern: StartTag writes a FOURCC and a placeholder size and
// answers where the chunk's body starts; EndTag patches the size in once the body is complete and
// pads an odd body with one zero byte, which the size does not count.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/win32/windef.h"

struct iovec;

namespace avifile {

// Sequential output to a file. Small pieces collect in a buffer; a large sample goes out in one
// writev together with what is buffered before it (its chunk header included), straight from
// the caller's memory, so the pixels are never copied on their way to the kernel. The first
// failure sticks: every later call fails too, and Error() keeps its errno.
class ChunkWriter {
public:
    explicit ChunkWriter(int fd);
    ChunkWriter(const ChunkWriter&) = delete;
    ChunkWriter& operator=(const ChunkWriter&) = delete;

    // The position the next byte goes to.
    std::uint64_t Tell() const { return m_nFlushed + m_buffer.size(); }
    bool Failed() const { return m_nErrno != 0; }
    int Error() const { return m_nErrno; }

    bool Put(const void* p, std::size_t n);
    bool PutDword(DWORD dw) { return Put(&dw, sizeof(dw)); }
    // A whole chunk: header, payload and the pad byte of an odd size.
    bool PutChunk(DWORD fcc, const void* p, DWORD cb);
    std::uint64_t StartTag(DWORD fcc);
    bool EndTag(std::uint64_t nBodyStart);
    // Overwrites bytes already written: header fields that are known only at the end.
    bool Patch(std::uint64_t nPos, const void* p, std::size_t n);
    // Hands everything buffered to the kernel.
    bool Flush();

private:
    bool WriteVector(iovec* pVec, int nVec);
    void StartWriteback();
    bool Fail(int nErrno);

    int m_fd;
    std::vector<BYTE> m_buffer;
    std::uint64_t m_nFlushed = 0;  // bytes handed to the kernel; the buffer continues from there
    std::uint64_t m_nWritebackStart = 0;  // writeback has been started for the bytes before this
    int m_nErrno = 0;
};

// The same chunks built in memory: the header lists, which are written once with placeholder
// values and again, at the same size, when the file is complete.
class ChunkBuffer {
public:
    const std::vector<BYTE>& Bytes() const { return m_bytes; }
    std::size_t Tell() const { return m_bytes.size(); }

    void Put(const void* p, std::size_t n);
    void PutDword(DWORD dw) { Put(&dw, sizeof(dw)); }
    std::size_t StartTag(DWORD fcc);
    void EndTag(std::size_t nBodyStart);
    // A chunk whose body is the n bytes at p.
    void PutChunk(DWORD fcc, const void* p, std::size_t n);

private:
    std::vector<BYTE> m_bytes;
};

} // namespace avifile
