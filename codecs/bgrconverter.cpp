/*
 * Turns decoded pictures into packed BGR device-independent bitmaps with swscale, resizing when
 * the target size differs. Convert settles the formats, lays out the frame, has Prepare make or
 * reuse the swscale context, then has Scale run it, either straight into the frame or through a
 * scratch buffer. Context and scratch buffer stay in the converter between calls, so a run of like
 * pictures pays for them once.
 */
#include "codecs/bgrconverter.h"

#include <cstring>
#include <new>


namespace avifile {
namespace {

constexpr int kUnitFixed16 = 1 << 16;  // contrast and saturation 1.0 in swscale's 16.16 fixed point
// The pixel group of swscale's vector converters, and the row alignment they like.
constexpr int kGroupPixels = 16;
constexpr std::size_t kAlignment = 64;
// Bicubic, as the ffmpeg tool converts by default, so that our pictures match its own.
constexpr int kScaleFlags = SWS_BICUBIC;

// The J formats differ from the plain ones only in implying full range, so that fact moves into
// *pRange. Other formats leave *pRange alone, so the caller must set it first.
AVPixelFormat PlainFormat(AVPixelFormat format, AVColorRange* pRange)
{
    switch (format) {
    case AV_PIX_FMT_YUVJ420P: *pRange = AVCOL_RANGE_JPEG; return AV_PIX_FMT_YUV420P;
    case AV_PIX_FMT_YUVJ422P: *pRange = AVCOL_RANGE_JPEG; return AV_PIX_FMT_YUV422P;
    case AV_PIX_FMT_YUVJ444P: *pRange = AVCOL_RANGE_JPEG; return AV_PIX_FMT_YUV444P;
    case AV_PIX_FMT_YUVJ440P: *pRange = AVCOL_RANGE_JPEG; return AV_PIX_FMT_YUV440P;
    case AV_PIX_FMT_YUVJ411P: *pRange = AVCOL_RANGE_JPEG; return AV_PIX_FMT_YUV411P;
    default: return format;
    }
}

// swscale's matrix for a picture's colour space, as the ffmpeg tool picks it: the matrices that
// swscale knows by their own number, BT.601 for every other (unspecified, RGB, YCgCo, reserved).
int MatrixOf(AVColorSpace colorspace)
{
    switch (colorspace) {
    case AVCOL_SPC_BT709: return SWS_CS_ITU709;
    case AVCOL_SPC_FCC: return SWS_CS_FCC;
    case AVCOL_SPC_SMPTE240M: return SWS_CS_SMPTE240M;
    case AVCOL_SPC_BT2020_NCL:
    case AVCOL_SPC_BT2020_CL: return SWS_CS_BT2020;
    default: return SWS_CS_ITU601;
    }
}

} // namespace

// The plane and stride arrays remain the frame's own, so pPicture must outlive the result.
SourcePicture SourcePicture::Of(const AVFrame* pPicture)
{
    return SourcePicture{pPicture->data,
                         pPicture->linesize,
                         AVPixelFormat(pPicture->format),
                         pPicture->width,
                         pPicture->height,
                         pPicture->color_range,
                         pPicture->colorspace};
}

BgrConverter::~BgrConverter() { sws_freeContext(m_pContext); }

// The context is reused only while both sizes, both formats, the range and the matrix all match
// the last successful call.
bool BgrConverter::Prepare(const SourcePicture& picture, AVPixelFormat format, AVColorRange range, int nMatrix,
                           int nWidth, int nHeight, AVPixelFormat destFormat)
{
    if (m_pContext && format == m_format && picture.nWidth == m_nSourceWidth && picture.nHeight == m_nSourceHeight &&
        nWidth == m_nWidth && nHeight == m_nHeight && range == m_range && nMatrix == m_nMatrix &&
        destFormat == m_destFormat)
        return true;
    sws_freeContext(m_pContext);
    // A failure leaves the pointer null, so the next call cannot match the old settings and tries
    // again.
    m_pContext = sws_getContext(picture.nWidth, picture.nHeight, format, nWidth, nHeight, destFormat, kScaleFlags,
                                nullptr, nullptr, nullptr);
    if (!m_pContext)
        return false;
    m_format = format;
    m_destFormat = destFormat;
    m_nSourceWidth = picture.nWidth;
    m_nSourceHeight = picture.nHeight;
    m_nWidth = nWidth;
    m_nHeight = nHeight;
    m_range = range;
    m_nMatrix = nMatrix;
    // A picture that names no range keeps the one swscale gives its format, as the ffmpeg tool's
    // scaler does.
    int* pDefaultMatrix = nullptr;
    int* pDefaultOutMatrix = nullptr;
    int nDefaultRange = 0;
    int nOutRange = 0;
    int nBrightness = 0;
    int nContrast = 0;
    int nSaturation = 0;
    sws_getColorspaceDetails(m_pContext, &pDefaultMatrix, &nDefaultRange, &pDefaultOutMatrix, &nOutRange, &nBrightness,
                             &nContrast, &nSaturation);
    // An explicit range other than JPEG counts as limited, 0.
    const int nFullRange = range == AVCOL_RANGE_UNSPECIFIED ? nDefaultRange : range == AVCOL_RANGE_JPEG ? 1 : 0;
    // The output side is RGB, which no matrix touches; swscale wants one all the same.
    const int* pMatrix = sws_getCoefficients(nMatrix);
    sws_setColorspaceDetails(m_pContext, pMatrix, nFullRange, sws_getCoefficients(SWS_CS_ITU601), 1, 0,
                             kUnitFixed16, kUnitFixed16);
    return true;
}

bool BgrConverter::Convert(const SourcePicture& picture, int nWidth, int nHeight, DibFrame* pFrame, int nBitCount)
{
    // A copy, since PlainFormat may overwrite it and the picture is const.
    AVColorRange range = picture.range;
    const AVPixelFormat format = PlainFormat(picture.format, &range);
    // Any bit count other than 32 or 16 gives 24-bit output.
    const AVPixelFormat destFormat = nBitCount == 32   ? AV_PIX_FMT_BGRA
                                     : nBitCount == 16 ? AV_PIX_FMT_RGB555LE
                                                       : AV_PIX_FMT_BGR24;
    const std::size_t nPixelBytes = destFormat == AV_PIX_FMT_BGRA ? 4 : destFormat == AV_PIX_FMT_RGB555LE ? 2 : 3;
    if (picture.nWidth <= 0 || picture.nHeight <= 0 ||
        !pFrame->Layout(nWidth, nHeight, int(nPixelBytes * 8), BI_RGB, 0, 0) ||
        !Prepare(picture, format, range, MatrixOf(picture.colorspace), nWidth, nHeight, destFormat))
        return false;
    // With whole groups in each row swscale can write into the frame itself. It starts at the top
    // row and steps backwards, because the bitmap's rows lie bottom-up in memory.
    if (nWidth % kGroupPixels == 0)
        return Scale(picture, pFrame->TopRow(0), -int(pFrame->Stride()));

    const std::size_t nRowBytes = std::size_t(nWidth) * nPixelBytes;
    // Rounded up to whole groups: a width of 100 at 24 bits gives 112 pixels, 336 bytes, of which
    // 300 are kept.
    const std::size_t nScratchStride =
        std::size_t((nWidth + kGroupPixels - 1) / kGroupPixels * kGroupPixels) * nPixelBytes;
    const std::size_t nNeeded = nScratchStride * std::size_t(nHeight) + kAlignment;
    // The buffer only grows; after a failed allocation the size is 0, so a later call allocates
    // afresh.
    if (nNeeded > m_nScratchSize) {
        m_scratch.reset(new (std::nothrow) std::uint8_t[nNeeded]);
        m_nScratchSize = m_scratch ? nNeeded : 0;
        if (!m_scratch)
            return false;
    }
    auto nBase = reinterpret_cast<std::uintptr_t>(m_scratch.get());
    // Rounds up to the alignment, address 1000 becoming 1024; the shift is at most 63 bytes, which
    // the extra kAlignment bytes cover.
    auto* pScratch = reinterpret_cast<std::uint8_t*>((nBase + kAlignment - 1) / kAlignment * kAlignment);
    if (!Scale(picture, pScratch, int(nScratchStride)))
        return false;
    // Drops the padding of each row, and TopRow does the flip that the negative stride does above.
    for (int y = 0; y < nHeight; ++y)
        std::memcpy(pFrame->TopRow(y), pScratch + std::size_t(y) * nScratchStride, nRowBytes);
    return true;
}

// Needs a context from Prepare for this same picture. The output is packed, so only the first
// plane is set, and anything short of m_nHeight rows written counts as failure.
bool BgrConverter::Scale(const SourcePicture& picture, std::uint8_t* pDest, int nDestStride)
{
    std::uint8_t* apDest[4] = {pDest, nullptr, nullptr, nullptr};
    const int anDestStrides[4] = {nDestStride, 0, 0, 0};
    return sws_scale(m_pContext, picture.apPlanes, picture.anStrides, 0, picture.nHeight, apDest, anDestStrides) ==
           m_nHeight;
}

} // namespace avifile
