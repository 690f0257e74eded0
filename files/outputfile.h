// Writing RIFF chunks: to a file descriptor (ChunkWriter) and to memory (ChunkBuffer).
//
// Both follow the usual RIFF writer pattern: StartTag writes a FOURCC and a placeholder size and
// answers where the chunk's body starts; EndTag patches the size in once the body is complete and
// pads an odd body with one zero byte, which the size does not count.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/win32/windef.h"

namespace avifile {

// Sequential output to a file, in one regime. Every byte goes through aligned staging buffers.
// Where the file system allows it, full buffers are written with direct I/O, through a descriptor
// of the writer's own on the same file, so that no cache page is allocated, cleared, copied into
// and written back later, and the final fsync finds little left; a thread of the writer's own
// writes them while the next one fills, so the disk works while later frames are made (where no
// thread can be started for it, the caller's thread writes them), and so are the whole blocks of
// the last one. The unaligned tail (less than a block) and the patches of bytes already handed
// on (header fields known only at the end) are written once, at Flush, through the caller's
// descriptor and the page cache; its flags are never changed. Where
// direct I/O is refused, and close to the process's file size limit, the buffers go through the
// page cache instead, with writeback started behind the writer; near the limit every piece goes
// out as it is put, so that the one that passes the limit fails in its own call. Either way the
// bytes are the same. The first failure sticks: every later call fails too, and Error() keeps
// its errno; a failed direct write shows at the next call.
class ChunkWriter {
public:
    // bTryDirect false keeps to the page cache.
    explicit ChunkWriter(int fd, bool bTryDirect = true);
    ~ChunkWriter();
    ChunkWriter(const ChunkWriter&) = delete;
    ChunkWriter& operator=(const ChunkWriter&) = delete;

    // The position the next byte goes to.
    std::uint64_t Tell() const { return m_nFlushed + m_nBuffered; }
    bool Failed() const { return m_nErrno != 0; }
    int Error() const { return m_nErrno; }
    // Whether full buffers are written with direct I/O at present.
    bool Direct() const { return m_directFd >= 0; }

    bool Put(const void* p, std::size_t n);
    bool PutDword(DWORD dw) { return Put(&dw, sizeof(dw)); }
    // A whole chunk: header, payload and the pad byte of an odd size.
    bool PutChunk(DWORD fcc, const void* p, DWORD cb);
    std::uint64_t StartTag(DWORD fcc);
    bool EndTag(std::uint64_t nBodyStart);
    // Overwrites bytes already written: header fields that are known only at the end.
    bool Patch(std::uint64_t nPos, const void* p, std::size_t n);
    // Hands everything buffered and every patch to the kernel. Direct I/O ends here: what
    // follows goes through the page cache.
    bool Flush();

private:
    class DirectQueue;
    struct LatePatch {
        std::uint64_t nPos;
        std::vector<BYTE> bytes;
    };

    static int OpenDirect(int fd);
    bool EndDirect();
    bool StageFull();
    bool WriteAlignedPart();
    void StartQueue();
    bool WriteBuffered();
    void Append(const void* p, std::size_t n);
    void StartWriteback();
    bool Fail(int nErrno);

    int m_fd;             // the caller's, through the page cache
    int m_directFd = -1;  // the writer's own, with direct I/O; -1 when not (or no longer) direct
    std::vector<BYTE*> m_buffers;  // every staging buffer, aligned for direct I/O
    BYTE* m_pBuffer = nullptr;     // the one filling
    std::size_t m_nBuffered = 0;
    std::uint64_t m_nFlushed = 0;  // bytes handed on (queued or written); the buffer continues from there
    std::uint64_t m_nWritebackStart = 0;  // writeback has been started for the bytes before this
    std::uint64_t m_nSizeLimit = UINT64_MAX;  // the process's file size limit
    std::unique_ptr<DirectQueue> m_pQueue;
    std::vector<LatePatch> m_patches;  // for bytes already handed on, written at Flush
    int m_nErrno = 0;
    bool m_bQueueRefused = false;  // no thread of its own could be had: every write is made here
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
