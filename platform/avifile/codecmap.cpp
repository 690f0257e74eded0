#include "platform/avifile/codecmap.h"

#include <array>
#include <cctype>

extern "C" {
#include <libavformat/avformat.h>
}

namespace avifile {
namespace {

struct CodecTag {
    char szTag[5];
    AVCodecID id;
};

// What FFmpeg's tables lack, matched case-insensitively as theirs are.
constexpr CodecTag kOwnCodecTags[] = {
    {"H265", AV_CODEC_ID_HEVC},
    {"HEVC", AV_CODEC_ID_HEVC},
    {"X265", AV_CODEC_ID_HEVC},
    {"SP5X", AV_CODEC_ID_SP5X},
};

struct RawTag {
    char szTag[5];
    AVPixelFormat format;
    bool bSwapChroma;
};

constexpr RawTag kRawTags[] = {
    {"YUY2", AV_PIX_FMT_YUYV422, false}, {"YUYV", AV_PIX_FMT_YUYV422, false},
    {"YUNV", AV_PIX_FMT_YUYV422, false}, {"V422", AV_PIX_FMT_YUYV422, false},
    {"UYVY", AV_PIX_FMT_UYVY422, false}, {"UYNV", AV_PIX_FMT_UYVY422, false},
    {"Y422", AV_PIX_FMT_UYVY422, false}, {"HDYC", AV_PIX_FMT_UYVY422, false},
    {"2VUY", AV_PIX_FMT_UYVY422, false}, {"YVYU", AV_PIX_FMT_YVYU422, false},
    {"I420", AV_PIX_FMT_YUV420P, false}, {"IYUV", AV_PIX_FMT_YUV420P, false},
    {"YV12", AV_PIX_FMT_YUV420P, true}, {"Y42B", AV_PIX_FMT_YUV422P, false},
    {"YV16", AV_PIX_FMT_YUV422P, true}, {"444P", AV_PIX_FMT_YUV444P, false},
    {"YV24", AV_PIX_FMT_YUV444P, true}, {"Y41B", AV_PIX_FMT_YUV411P, false},
    {"YVU9", AV_PIX_FMT_YUV410P, true}, {"NV12", AV_PIX_FMT_NV12, false},
    {"NV21", AV_PIX_FMT_NV21, false}, {"Y800", AV_PIX_FMT_GRAY8, false},
    {"Y8  ", AV_PIX_FMT_GRAY8, false}, {"GREY", AV_PIX_FMT_GRAY8, false},
};

DWORD Upper(DWORD nFourcc)
{
    DWORD n = 0;
    for (int i = 0; i < 4; ++i)
        n |= DWORD(std::toupper(int((nFourcc >> (8 * i)) & 0xFF))) << (8 * i);
    return n;
}

DWORD TagValue(const char (&szTag)[5]) { return MAKEFOURCC(szTag[0], szTag[1], szTag[2], szTag[3]); }

} // namespace

AVCodecID CodecForFourcc(DWORD nFourcc)
{
    if (nFourcc == BI_RLE8 || nFourcc == BI_RLE4)
        return AV_CODEC_ID_MSRLE;
    // FFmpeg's own AVI demuxer looks in its RIFF table first and then in its QuickTime one, which
    // names codecs that AVI writers tag the QuickTime way (AVC-Intra, ProRes, DNxHD, ...). Raw
    // pictures are read by our own RGB and YUV code, never by libavcodec's raw decoder.
    static const AVCodecTag* const s_apTables[] = {avformat_get_riff_video_tags(), avformat_get_mov_video_tags(),
                                                    nullptr};
    const AVCodecID id = av_codec_get_id(s_apTables, nFourcc);
    if (id == AV_CODEC_ID_RAWVIDEO)
        return AV_CODEC_ID_NONE;
    if (id != AV_CODEC_ID_NONE)
        return id;
    const DWORD nUpper = Upper(nFourcc);
    for (const CodecTag& tag : kOwnCodecTags) {
        if (TagValue(tag.szTag) == nUpper)
            return tag.id;
    }
    return AV_CODEC_ID_NONE;
}

RawYuvFormat RawYuvForFourcc(DWORD nFourcc)
{
    const DWORD nUpper = Upper(nFourcc);
    for (const RawTag& tag : kRawTags) {
        if (TagValue(tag.szTag) == nUpper)
            return RawYuvFormat{tag.format, tag.bSwapChroma};
    }
    return RawYuvFormat{};
}

} // namespace avifile
