// Converts pictures of any libavutil pixel format to 24-bit bottom-up BGR in a DibFrame.
//
// swscale writes straight into the DIB: the destination starts at the last row with a negative
// stride. Its vector code converts whole groups of pixels and leaves the end of a row unconverted
// when the destination row has no room for a whole group, so a width that is not a multiple of
// the group goes through a scratch picture with room to spare, then row by row into the DIB.
// YUV is read with the matrix and range the decoded picture names (BT.709 for most HD video), as
// the ffmpeg tool converts; a picture that names no matrix is read as BT.601, the matrix players
// use for AVI, and one that names no range takes swscale's own for its format, as in the tool:
// limited for YUV, full for gray of any depth. The full-range JPEG formats (yuvj*) are read as
// their plain formats with the full range set.
#pragma once

#include <memory>

#include "codecs/dibframe.h"
#include "codecs/ffmpeg.h"

namespace avifile {

struct SourcePicture {
    const std::uint8_t* const* apPlanes;
    const int* anStrides;
    AVPixelFormat format;
    int nWidth;
    int nHeight;
    AVColorRange range;  // AVCOL_RANGE_UNSPECIFIED: swscale's default for the format
    AVColorSpace colorspace;  // the YUV matrix; AVCOL_SPC_UNSPECIFIED reads as BT.601

    // A decoder's picture, with the range and matrix it names.
    static SourcePicture Of(const AVFrame* pPicture);
};

class BgrConverter {
public:
    BgrConverter() = default;
    ~BgrConverter();
    BgrConverter(const BgrConverter&) = delete;
    BgrConverter& operator=(const BgrConverter&) = delete;

    // Lays pFrame out for nWidth x nHeight at 24 bits and converts the picture into it, scaled when
    // its size differs; false when the format cannot be converted or the frame cannot be had.
    // nBitCount 32 or 16 makes a DIB of that depth instead (BGRA, or 5-5-5 RGB).
    bool Convert(const SourcePicture& picture, int nWidth, int nHeight, DibFrame* pFrame, int nBitCount = 24);

private:
    bool Prepare(const SourcePicture& picture, AVPixelFormat format, AVColorRange range, int nMatrix, int nWidth,
                 int nHeight, AVPixelFormat destFormat);
    bool Scale(const SourcePicture& picture, std::uint8_t* pDest, int nDestStride);

    SwsContext* m_pContext = nullptr;
    std::unique_ptr<std::uint8_t[]> m_scratch;
    std::size_t m_nScratchSize = 0;
    AVPixelFormat m_format = AV_PIX_FMT_NONE;
    AVPixelFormat m_destFormat = AV_PIX_FMT_NONE;
    int m_nSourceWidth = 0;
    int m_nSourceHeight = 0;
    int m_nWidth = 0;
    int m_nHeight = 0;
    AVColorRange m_range = AVCOL_RANGE_UNSPECIFIED;
    int m_nMatrix = 0;
};

} // namespace avifile
