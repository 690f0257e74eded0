#include "codecs/codecmap.h"

#include <array>
#include <cctype>
#include <cstring>

#include "codecs/decoder.h"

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

// The raw tags whose planes lie V before U; FFmpeg's raw decoder swaps them for these.
constexpr char kSwappedChromaTags[][5] = {"YV12", "YV16", "YV24", "YVU9"};

DWORD Upper(DWORD nFourcc)
{
    DWORD n = 0;
    for (int i = 0; i < 4; ++i)
        n |= DWORD(std::toupper(int((nFourcc >> (8 * i)) & 0xFF))) << (8 * i);
    return n;
}

DWORD TagValue(const char (&szTag)[5]) { return MAKEFOURCC(szTag[0], szTag[1], szTag[2], szTag[3]); }

const AVCodecTag* const* VideoTagTables()
{
    static const AVCodecTag* const s_apTables[] = {avformat_get_riff_video_tags(), avformat_get_mov_video_tags(),
                                                    nullptr};
    return s_apTables;
}

// The pixel format FFmpeg's raw decoder reads frames of the tag as, AV_PIX_FMT_NONE for none.
AVPixelFormat RawDecoderFormat(DWORD nFourcc)
{
    QuietLibraryLog();
    const AVCodec* pCodec = avcodec_find_decoder(AV_CODEC_ID_RAWVIDEO);
    AVCodecContext* pContext = pCodec ? avcodec_alloc_context3(pCodec) : nullptr;
    if (!pContext)
        return AV_PIX_FMT_NONE;
    pContext->codec_tag = nFourcc;
    pContext->width = 16;
    pContext->height = 16;
    const AVPixelFormat format = avcodec_open2(pContext, pCodec, nullptr) == 0 ? pContext->pix_fmt : AV_PIX_FMT_NONE;
    avcodec_free_context(&pContext);
    return format;
}

} // namespace

AVCodecID CodecForFourcc(DWORD nFourcc)
{
    if (nFourcc == BI_RLE8 || nFourcc == BI_RLE4)
        return AV_CODEC_ID_MSRLE;
    // FFmpeg's own AVI demuxer looks in its RIFF table first and then in its QuickTime one, which
    // names codecs that AVI writers tag the QuickTime way (AVC-Intra, ProRes, DNxHD, ...). Raw
    // pictures are read by our own RGB and YUV code, never by libavcodec's raw decoder.
    const AVCodecID id = av_codec_get_id(VideoTagTables(), nFourcc);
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
    if (av_codec_get_id(VideoTagTables(), nFourcc) != AV_CODEC_ID_RAWVIDEO)
        return RawYuvFormat{};
    // The tables match case-insensitively, the raw decoder exactly.
    const DWORD nUpper = Upper(nFourcc);
    AVPixelFormat format = RawDecoderFormat(nFourcc);
    if (format == AV_PIX_FMT_NONE && nUpper != nFourcc)
        format = RawDecoderFormat(nUpper);
    if (format == AV_PIX_FMT_NONE)
        return RawYuvFormat{};
    bool bSwap = false;
    for (const char(&szTag)[5] : kSwappedChromaTags)
        bSwap = bSwap || TagValue(szTag) == nUpper;
    return RawYuvFormat{format, bSwap};
}

} // namespace avifile
