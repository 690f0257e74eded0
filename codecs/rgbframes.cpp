// Uncompressed RGB streams: delivered at their own bit count with their colour table, bottom-up.
#include <cstring>
#include <string>

#include "codecs/dibframe.h"
#include "codecs/framesource.h"
#include "system/failure.h"

namespace avifile {
namespace {

constexpr DWORD kFccDib = MAKEFOURCC('D', 'I', 'B', ' ');
constexpr DWORD kFccRgb = MAKEFOURCC('R', 'G', 'B', ' ');
constexpr DWORD kFccRaw = MAKEFOURCC('r', 'a', 'w', ' ');
constexpr int kMaskCount = 3;

bool IsRgbBitCount(int nBitCount)
{
    return nBitCount == 1 || nBitCount == 4 || nBitCount == 8 || nBitCount == 16 || nBitCount == 24 ||
           nBitCount == 32;
}

// Bit fields that say what BI_RGB says anyway are delivered as BI_RGB.
bool MasksArePlainRgb(int nBitCount, const DWORD (&aMasks)[3])
{
    if (nBitCount == 16)
        return aMasks[0] == 0x7C00 && aMasks[1] == 0x03E0 && aMasks[2] == 0x001F;
    if (nBitCount == 24 || nBitCount == 32)
        return aMasks[0] == 0xFF0000 && aMasks[1] == 0x00FF00 && aMasks[2] == 0x0000FF;
    return false;
}

class RgbProducer final : public FrameProducer {
public:
    RgbProducer(const OpenedAviPtr& file, const AviStreamLayout& stream, const VideoFormat& format)
        : m_file(file), m_stream(stream), m_format(format), m_shown(ShownSamples(stream.samples))
    {
    }

    bool Init()
    {
        const int nBitCount = m_format.header.biBitCount;
        m_bFields = m_format.header.biCompression == BI_BITFIELDS && !MasksArePlainRgb(nBitCount, m_format.aMasks);
        if (m_bFields && nBitCount != 16 && nBitCount != 32) {
            SetFailure("the video's pixels are bit fields of " + std::to_string(nBitCount) +
                       " bits, which cannot be read (only 16 or 32)");
            return false;
        }
        m_nColors = int(m_format.colors.Size() / sizeof(RGBQUAD));
        if (nBitCount <= 8 && m_nColors == 0) {
            // An indexed picture without its colours means nothing.
            SetFailure("the video's pixels are colour numbers of " + std::to_string(nBitCount) +
                       " bits, but its format record has no colour table");
            return false;
        }
        m_nRowBytes = (std::size_t(m_format.nWidth) * std::size_t(nBitCount) + 7) / 8;
        return true;
    }

    bool Produce(LONG lPos, DibFrame* pOut) override
    {
        const std::int32_t nSample = m_shown[std::size_t(lPos)];
        if (nSample >= 0)
            return CopySample(m_stream.samples[std::size_t(nSample)], pOut);
        if (!LayOut(pOut))
            return false;
        std::memset(pOut->Bits(), 0, pOut->Stride() * std::size_t(pOut->Height()));
        return true;
    }

private:
    bool LayOut(DibFrame* pOut)
    {
        const int nBitCount = m_format.header.biBitCount;
        const int nExtra = m_bFields ? kMaskCount : m_nColors;
        if (!pOut->Layout(m_format.nWidth, m_format.nHeight, nBitCount, m_bFields ? BI_BITFIELDS : BI_RGB, nExtra,
                          m_bFields ? 0 : m_nColors))
            return false;
        if (m_bFields)
            std::memcpy(pOut->Extra(), m_format.aMasks, sizeof(m_format.aMasks));
        else if (m_nColors > 0)
            m_format.colors.Copy(m_format.colors.Begin(), pOut->Extra(), std::size_t(m_format.colors.Size()));
        return true;
    }

    // Rows are padded to 4 bytes as in any DIB; a sample of exactly the unpadded size has its rows
    // packed tight (some writers do that for odd widths) and is read so.
    // The picture memory is taken when the first sample that fills it is found, not at opening: a
    // header may claim a size that no sample of the file has.
    bool CopySample(const AviSample& sample, DibFrame* pOut)
    {
        const std::size_t nStride = DibFrame::StrideFor(m_format.nWidth, m_format.header.biBitCount);
        const std::size_t nHeight = std::size_t(m_format.nHeight);
        std::size_t nSourceStride = nStride;
        if (sample.nSize < nStride * nHeight) {
            if (sample.nSize != m_nRowBytes * nHeight)
                return false;
            nSourceStride = m_nRowBytes;
        }
        if (!LayOut(pOut))
            return false;
        // Bottom-up rows padded as the picture's are read straight into it in one piece; others
        // (top-down, or packed tight) are read each straight into its row, and the padding the
        // file did not give is cleared.
        if (!m_format.bTopDown && nSourceStride == nStride)
            return m_file->input->ReadAt(sample.nOffset, pOut->Bits(), nStride * nHeight);
        const std::ptrdiff_t nStep = m_format.bTopDown ? -std::ptrdiff_t(nStride) : std::ptrdiff_t(nStride);
        std::uint8_t* pFirst = pOut->Bits() + (m_format.bTopDown ? (nHeight - 1) * nStride : 0);
        if (!m_file->input->ReadRowsAt(sample.nOffset, nSourceStride, nHeight, pFirst, nStep))
            return false;
        if (nStride > m_nRowBytes) {
            for (std::size_t y = 0; y < nHeight; ++y)
                std::memset(pOut->Bits() + y * nStride + m_nRowBytes, 0, nStride - m_nRowBytes);
        }
        return true;
    }

    OpenedAviPtr m_file;
    const AviStreamLayout& m_stream;
    VideoFormat m_format;
    std::vector<std::int32_t> m_shown;
    std::size_t m_nRowBytes = 0;
    bool m_bFields = false;
    int m_nColors = 0;
};

} // namespace

std::unique_ptr<FrameProducer> OpenRgbProducer(const OpenedAviPtr& file, const AviStreamLayout& stream,
                                               const VideoFormat& format)
{
    if (!IsRgbCompression(format.header.biCompression))
        return nullptr;
    if (!IsRgbBitCount(format.header.biBitCount)) {
        SetFailure("the uncompressed video has " + std::to_string(format.header.biBitCount) +
                   " bits per pixel, which is not a picture format (1, 4, 8, 16, 24 or 32)");
        return nullptr;
    }
    auto p = std::make_unique<RgbProducer>(file, stream, format);
    if (!p->Init())
        return nullptr;
    return p;
}

bool IsRgbCompression(DWORD nCompression)
{
    return nCompression == BI_RGB || nCompression == BI_BITFIELDS || nCompression == kFccDib ||
           nCompression == kFccRgb || nCompression == kFccRaw;
}

} // namespace avifile
