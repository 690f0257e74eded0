// PagesBehind: gives back the file pages that a sequential read of a stream has left behind.
//
// A raw video is as large on disk as decoded; read through a mapping, every page read stays in
// the process's memory next to the decoded frames until the file is closed, which doubles the
// memory a load takes. While frames are read in order, the pages before the earliest frame still
// to be read are let go (the page cache keeps them; reading them again faults them back in).
#pragma once

#include <cstdint>
#include <vector>

#include "platform/avifile/openedavi.h"
#include "platform/win32/windef.h"

namespace avifile {

class PagesBehind {
public:
    PagesBehind(const OpenedAviPtr& file, std::size_t nStream);

    // Frames from lPos on may still be read: the pages wholly before the sample that frame lPos
    // shows are let go. Positions only move forward between calls; lPos past the last frame
    // changes nothing.
    void ReadingFrom(LONG lPos);
    // Reading starts again somewhere else: the next call lets go of everything before its frame.
    void Restart() { m_nReleased = 0; }

private:
    OpenedAviPtr m_file;
    // For each frame, where in the file the sample it shows starts.
    std::vector<std::uint64_t> m_offsets;
    std::uint64_t m_nReleased = 0;
};

} // namespace avifile
