// Which decoder a video stream needs, from the FourCC of its format.
//
// FFmpeg's own tag tables (libavformat's, the same that its AVI demuxer uses), with a few entries
// of ours for tags they lack; matched exactly first, then case-insensitively (files in the wild
// spell the same codec "XVID", "xvid" and "Xvid"). Raw pictures are not decoded at all: swscale
// reads them in place.
#pragma once

#include "codecs/ffmpeg.h"
#include "platform/win32/windef.h"

namespace avifile {

// The libavcodec decoder for a compression FourCC, AV_CODEC_ID_NONE when there is none.
AVCodecID CodecForFourcc(DWORD nFourcc);

struct RawYuvFormat {
    AVPixelFormat format = AV_PIX_FMT_NONE;
    bool bSwapChroma = false;  // planes stored V before U (YV12 and relatives)
};
// The pixel layout of a FourCC that names raw pictures, as FFmpeg reads it: a tag that its AVI
// tables give to raw video, with the pixel format that its raw decoder takes the tag for;
// format AV_PIX_FMT_NONE when the tag is not one (or FFmpeg knows no layout for it).
RawYuvFormat RawYuvForFourcc(DWORD nFourcc);

} // namespace avifile
