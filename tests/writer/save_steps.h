// The writer's steps as a save runs them: stop at the first false, then destroy the writer.
#pragma once

#include "image/framelist.h"
#include "video/aviwriter.h"

namespace writertest {

struct SaveOutcome {
    bool bOk = false;
    int nFramesWritten = 0;  // frames whose WriteFrame returned true
};

inline SaveOutcome SaveFrames(const char* pszFile, const CFrameList& frames, DWORD dwRate = 15)
{
    SaveOutcome outcome;
    CAviWriter obj(pszFile, dwRate);
    if (!obj.OpenWrite() || !obj.CopyFormat(0, frames) || !obj.CreateStream() || !obj.MakeCompressedStream())
        return outcome;
    for (int i = 0; i < int(frames.size()); ++i) {
        if (!obj.WriteFrame(i, frames))
            return outcome;
        ++outcome.nFramesWritten;
    }
    outcome.bOk = true;
    return outcome;
}

} // namespace writertest
