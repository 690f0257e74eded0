// Writes a raw AVI through the AVI file services in the steps CAviWriter takes (open, a video
// stream at 15 frames a second, the uncompressed handler, the frame's format, every frame as a
// key frame, release), without CAviWriter's frame list: for files too large to hold in memory.
#pragma once

#include <functional>
#include <string>

#include "image/dib.h"
#include "platform/avifile/aviwrite.h"
#include "platform/avifile/vfw.h"

namespace writertest {

// Before frame i is written, fnFill(frame, i) fills it. False when any step fails.
inline bool WriteRawAvi(const std::string& strFile, CDib& frame, int nFrames,
                        const std::function<void(CDib&, int)>& fnFill)
{
    AVIFileInit();
    PAVIFILE pFile = nullptr;
    PAVISTREAM pStream = nullptr, pCompressed = nullptr;
    bool bOk = AVIFileOpenA(&pFile, strFile.c_str(), OF_WRITE | OF_CREATE, nullptr) == AVIERR_OK;
    AVISTREAMINFOA info{};
    info.fccType = streamtypeVIDEO;
    info.dwScale = 1;
    info.dwRate = 15;
    bOk = bOk && AVIFileCreateStreamA(pFile, &pStream, &info) == AVIERR_OK;
    AVICOMPRESSOPTIONS options{};
    options.fccHandler = comptypeDIB;
    bOk = bOk && AVIMakeCompressedStream(&pCompressed, pStream, &options, nullptr) == AVIERR_OK;
    BITMAPINFOHEADER bih = frame.GetBitmapInfoHeader();
    bOk = bOk && AVIStreamSetFormat(pCompressed, 0, &bih, sizeof(bih)) == AVIERR_OK;
    const LONG nFrameBytes = LONG(bih.biSizeImage);
    for (int i = 0; bOk && i < nFrames; ++i) {
        fnFill(frame, i);
        bOk = AVIStreamWrite(pCompressed, i, 1, frame.GetBits(), nFrameBytes, AVIIF_KEYFRAME, nullptr, nullptr) ==
              AVIERR_OK;
    }
    AVIStreamRelease(pStream);
    AVIStreamRelease(pCompressed);
    bOk = avifile::ReleaseAndComplete(pFile) == AVIERR_OK && bOk;
    AVIFileExit();
    return bOk;
}

} // namespace writertest
