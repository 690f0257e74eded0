// Walking the chunks of a RIFF list.
//
// A chunk is a four-character id, a 32-bit little-endian size and that many bytes, padded to an
// even length. A chunk whose size runs past its parent is cut at the parent's end (files cut
// short by a crash are common), and the walk stops there. Lists (RIFF, LIST) carry a type in
// their first four bytes; their children are the rest.
#pragma once

#include <cstdint>

#include "container/records.h"
#include "files/filespan.h"
#include "platform/win32/windef.h"

namespace avifile {

struct RiffChunk {
    DWORD nId = 0;
    std::uint64_t nHeader = 0;  // file offset of the id
    std::uint32_t nDeclared = 0;  // the size field as written
    FileSpan body;  // the data, cut at the parent's end
    bool IsList() const { return nId == kFccRiff || nId == kFccList; }
    // The list type (RIFF, LIST), or 0 for a plain chunk or a list too short to have one.
    DWORD ListType() const { return IsList() && body.Size() >= 4 ? body.U32(body.Begin()) : 0; }
    FileSpan Children() const { return body.From(body.Begin() + 4); }
};

class ChunkWalker {
public:
    explicit ChunkWalker(FileSpan parent) : m_parent(parent), m_nPos(parent.Begin()) {}

    // The next chunk, or false at the end of the parent.
    bool Next(RiffChunk* pChunk)
    {
        constexpr std::uint64_t kHeaderSize = 8;
        if (!m_parent.Contains(m_nPos, kHeaderSize))
            return false;
        pChunk->nId = m_parent.U32(m_nPos);
        pChunk->nDeclared = m_parent.U32(m_nPos + 4);
        pChunk->nHeader = m_nPos;
        pChunk->body = m_parent.Window(m_nPos + kHeaderSize, pChunk->nDeclared);
        m_nPos += kHeaderSize + std::uint64_t(pChunk->nDeclared) + (pChunk->nDeclared & 1u);
        return true;
    }

    // Where the next chunk is looked for, and a new place to look (for writers that leave out the
    // pad byte after an odd-sized chunk).
    std::uint64_t Position() const { return m_nPos; }
    void SetPosition(std::uint64_t nPos) { m_nPos = nPos; }

    // Lets a list whose size was never filled in (streaming tools write 0 and do not come back)
    // run to the end of the parent. Only for the lists that hold the frames: RIFF and movi.
    void ExtendUnsizedList(RiffChunk* pChunk, DWORD nType)
    {
        if (!pChunk->IsList() || pChunk->nDeclared != 0)
            return;
        if (m_parent.U32(pChunk->nHeader + 8) != nType)
            return;
        pChunk->body = m_parent.From(pChunk->body.Begin());
        m_nPos = m_parent.End();
    }

private:
    FileSpan m_parent;
    std::uint64_t m_nPos;
};

} // namespace avifile
