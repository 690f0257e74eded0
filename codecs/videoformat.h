// The format of a video stream, read from its 'strf' BITMAPINFOHEADER and checked.
#pragma once

#include <cstdint>

#include "container/layout.h"

namespace avifile {

struct VideoFormat {
    BITMAPINFOHEADER header{};  // the first 40 bytes as stored
    int nWidth = 0;
    int nHeight = 0;  // positive; bTopDown tells the sign it was stored with
    bool bTopDown = false;
    DWORD nFourcc = 0;  // biCompression
    FileSpan colors;  // whole colour-table entries present in the file
    FileSpan codecData;  // what follows the 40-byte header, or 'strd' when nothing does
    DWORD aMasks[3] = {0, 0, 0};  // BI_BITFIELDS
};

// False when the stream has no usable BITMAPINFOHEADER or its size is outside the limits
// (each side 1 to kMaxFrameDimension, one 32-bit frame at most kMaxFrameBytes).
bool ReadVideoFormat(const AviStreamLayout& stream, VideoFormat* pFormat);

// The compressions that mean uncompressed RGB frames (BI_RGB, BI_BITFIELDS and their FourCC
// spellings).
bool IsRgbCompression(DWORD nCompression);

} // namespace avifile
