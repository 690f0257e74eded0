// What the headers of a file opened for reading say, beside what AVIFileInfo reports.
//
// AVIFileInfo's length is the frames the file really holds: the samples its index (or a scan)
// finds inside the file. A file cut short, or indexed past its end, holds fewer than its headers
// name; a caller that wants to say so compares the two.
#pragma once

#include <string>

#include "platform/avifile/vfw.h"

namespace avifile {

// The frame count the headers name for the first video stream (the stream header's length, or
// the OpenDML total when that is larger); 0 when there is none, or pfile was not opened for
// reading.
DWORD HeaderFrameCount(PAVIFILE pfile);

struct VideoCodec {
    DWORD nFourcc = 0;  // the compression of the stream's format (biCompression)
    WORD nBitCount = 0;  // and its bits per pixel as stored (biBitCount)
    // The codec's name as FFmpeg gives it ("mjpeg", "h264"; "rawvideo" for uncompressed RGB and
    // YUV frames); empty when this build knows no codec for the FourCC.
    std::string strName;
};
// The codec of the first video stream; false when there is none, its format cannot be read, or
// pfile was not opened for reading.
bool FirstVideoCodec(PAVIFILE pfile, VideoCodec* pCodec);

} // namespace avifile
