// A progress line for the status bar while a long command runs: "Loading frame 3 of 250".
//
// The commands that decode or write a whole video dispatch no messages, so the line is painted
// directly by its sink. Painting it for every frame of a long video of small frames would cost
// more than the frames, so it is redrawn at most every kRedrawInterval milliseconds, and always
// for the first and the last frame.
#pragma once

#include <functional>

#include "platform/win32/cstring.h"
#include "platform/win32/windef.h"

class CProgressText {
public:
    using Sink = std::function<void(const char* pszText)>;
    using Clock = std::function<DWORD()>;

    static constexpr DWORD kRedrawInterval = 50;

    // pszAction is the line's first word ("Loading", "Saving"). clock gives milliseconds; the
    // default is GetTickCount.
    CProgressText(const char* pszAction, Sink sink, Clock clock = {});

    // Frame nFrame (0-based) of nCount is being worked on.
    void Step(int nFrame, int nCount);

private:
    CString m_strAction;
    Sink m_sink;
    Clock m_clock;
    bool m_bShown = false;
    DWORD m_nLastShown = 0;
};
