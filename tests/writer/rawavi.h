// Writes a large raw AVI one picture at a time through CAviWriter, refilling one frame buffer for
// every frame, without a frame list: for files too large to hold in memory.
#pragma once

#include <functional>
#include <string>

#include "image/dib.h"
#include "video/aviwriter.h"

namespace writertest {

// At 15 frames a second; before frame i is written, fnFill(frame, i) fills it. False when a step
// fails (it has shown its box); the file is complete when this returns.
inline bool WriteRawAvi(const std::string& strFile, CDib& frame, int nFrames,
                        const std::function<void(CDib&, int)>& fnFill)
{
    CAviWriter writer(strFile.c_str(), 15);
    if (!writer.OpenWrite() || !writer.CopyFormat(frame) || !writer.CreateStream() || !writer.MakeCompressedStream())
        return false;
    for (int i = 0; i < nFrames; ++i) {
        fnFill(frame, i);
        if (!writer.WriteFrame(i, frame))
            return false;
    }
    return true;
}

} // namespace writertest
