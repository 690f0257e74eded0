// Raw pictures under a FourCC (YUY2, UYVY, I420, YV12, NV12, YUV9, RV24, RGBA, ...): each sample
// is read into a buffer, from which swscale writes 24-bit BGR (or RGB of the picture's own depth).
//
// A sample's rows are packed tight, or padded to 4 bytes as some writers lay them out (GStreamer
// does at every width, also placing the chroma of 4:2:0 below an even number of luma rows); the
// sample's size says which, as FFmpeg's raw decoder reads it:
// - a sample of the packed size is packed;
// - one of exactly the padded size is padded;
// - for the layouts FFmpeg pads on its own (8-bit gray, 24-bit RGB, 15/16-bit RGB, NV12), a
//   sample with room for the padded rows is padded;
// - any larger sample is packed, with the rest passed over.
#include <algorithm>
#include <cstring>
#include <string>

#include "codecs/bgrconverter.h"
#include "codecs/codecmap.h"
#include "codecs/decoder.h"
#include "codecs/framesource.h"
#include "system/failure.h"

namespace avifile {
namespace {

class YuvProducer final : public FrameProducer {
public:
    YuvProducer(const OpenedAviPtr& file, const AviStreamLayout& stream, const VideoFormat& format, RawYuvFormat raw)
        : m_file(file), m_stream(stream), m_format(format), m_raw(raw), m_shown(ShownSamples(stream.samples))
    {
    }

    bool Init()
    {
        const AVPixFmtDescriptor* pDescriptor = av_pix_fmt_desc_get(m_raw.format);
        if (!pDescriptor)
            return false;
        // RGB pictures of another depth than 24 bits come at a depth of their own, as uncompressed
        // RGB of 16 or 32 bits does; everything else comes as 24-bit BGR.
        const int nBits = av_get_bits_per_pixel(pDescriptor);
        if ((pDescriptor->flags & AV_PIX_FMT_FLAG_RGB) && nBits != 24)
            m_nBitCount = nBits > 24 ? 32 : 16;
        const int nHeight = m_format.nHeight;
        // The padded layout's luma has as many rows as its chroma covers.
        const int nChromaRows = 1 << pDescriptor->log2_chroma_h;
        const int nRoundedHeight = (nHeight + nChromaRows - 1) / nChromaRows * nChromaRows;
        return Lay(kPackedRows, nHeight, &m_packed) && Lay(kPaddedRows, nRoundedHeight, &m_padded) &&
               Lay(kPaddedRows, nHeight, &m_ffmpegPadded);
    }

    bool Produce(LONG lPos, DibFrame* pOut) override
    {
        const std::int32_t nSample = m_shown[std::size_t(lPos)];
        if (nSample < 0) {
            if (!pOut->Layout(m_format.nWidth, m_format.nHeight, m_nBitCount, BI_RGB, 0, 0))
                return false;
            std::memset(pOut->Bits(), 0, pOut->Stride() * std::size_t(pOut->Height()));
            return true;
        }
        const AviSample& sample = m_stream.samples[std::size_t(nSample)];
        const Layout* pLayout = LayoutFor(sample.nSize);
        const std::uint8_t* pData = pLayout ? SampleData(sample, pLayout->nBytes) : nullptr;
        if (!pData)
            return false;
        const std::uint8_t* apPlanes[4] = {nullptr, nullptr, nullptr, nullptr};
        for (int i = 0; i < 4; ++i)
            apPlanes[i] = pLayout->anStrides[i] ? pData + pLayout->anOffsets[i] : nullptr;
        const SourcePicture picture{apPlanes, pLayout->anStrides, m_raw.format, m_format.nWidth, m_format.nHeight,
                                    AVCOL_RANGE_UNSPECIFIED, AVCOL_SPC_UNSPECIFIED};
        return m_converter.Convert(picture, m_format.nWidth, m_format.nHeight, pOut, m_nBitCount);
    }

private:
    // swscale's vector code reads a little past the end of a row, so the buffer has room beyond
    // the sample.
    static constexpr std::size_t kReadSlack = 256;
    static constexpr int kPackedRows = 1;
    static constexpr int kPaddedRows = 4;

    // Where a sample's planes lie, and how many bytes they take.
    struct Layout {
        int anStrides[4] = {0, 0, 0, 0};
        std::size_t anOffsets[4] = {0, 0, 0, 0};
        std::size_t nBytes = 0;
    };

    // The planes with rows aligned to nAlign bytes, one above the other, nHeight rows of luma.
    bool Lay(int nAlign, int nHeight, Layout* pLayout) const
    {
        if (av_image_fill_linesizes(pLayout->anStrides, m_raw.format, m_format.nWidth) < 0)
            return false;
        ptrdiff_t anLines[4] = {0, 0, 0, 0};
        for (int i = 0; i < 4; ++i) {
            pLayout->anStrides[i] = (pLayout->anStrides[i] + nAlign - 1) / nAlign * nAlign;
            anLines[i] = pLayout->anStrides[i];
        }
        std::size_t anPlaneSizes[4] = {0, 0, 0, 0};
        if (av_image_fill_plane_sizes(anPlaneSizes, m_raw.format, nHeight, anLines) < 0)
            return false;
        std::size_t nOffset = 0;
        for (int i = 0; i < 4; ++i) {
            pLayout->anOffsets[i] = nOffset;
            nOffset += anPlaneSizes[i];
        }
        pLayout->nBytes = nOffset;
        if (m_raw.bSwapChroma)
            std::swap(pLayout->anOffsets[1], pLayout->anOffsets[2]);
        return true;
    }

    // The layouts whose rows FFmpeg's raw decoder pads whenever the sample has room for it.
    bool FfmpegPads() const
    {
        switch (m_raw.format) {
        case AV_PIX_FMT_RGB24:
        case AV_PIX_FMT_BGR24:
        case AV_PIX_FMT_GRAY8:
        case AV_PIX_FMT_RGB555LE:
        case AV_PIX_FMT_RGB555BE:
        case AV_PIX_FMT_RGB565LE:
        case AV_PIX_FMT_MONOWHITE:
        case AV_PIX_FMT_MONOBLACK:
            return true;
        case AV_PIX_FMT_NV12:
            return m_format.header.biCompression == MAKEFOURCC('N', 'V', '1', '2');
        default:
            return false;
        }
    }

    // The layout a sample of nSize bytes has, null when it is too short for any.
    const Layout* LayoutFor(std::size_t nSize) const
    {
        if (nSize == m_packed.nBytes)
            return &m_packed;
        if (nSize == m_padded.nBytes)
            return &m_padded;
        if (FfmpegPads() && nSize >= m_ffmpegPadded.nBytes)
            return &m_ffmpegPadded;
        return nSize >= m_packed.nBytes ? &m_packed : nullptr;
    }

    const std::uint8_t* SampleData(const AviSample& sample, std::size_t nBytes)
    {
        m_buffer.resize(std::max(m_buffer.size(), nBytes + kReadSlack), 0);
        if (!m_file->input->ReadAt(sample.nOffset, m_buffer.data(), nBytes))
            return nullptr;
        return m_buffer.data();
    }

    OpenedAviPtr m_file;
    const AviStreamLayout& m_stream;
    VideoFormat m_format;
    RawYuvFormat m_raw;
    std::vector<std::int32_t> m_shown;
    Layout m_packed;
    Layout m_padded;  // rows of 4 bytes, the luma rows rounded up to the chroma's
    Layout m_ffmpegPadded;  // rows of 4 bytes, the luma rows as the picture's
    int m_nBitCount = 24;
    std::vector<std::uint8_t> m_buffer;
    BgrConverter m_converter;
};

} // namespace

std::unique_ptr<FrameProducer> OpenYuvProducer(const OpenedAviPtr& file, const AviStreamLayout& stream,
                                               const VideoFormat& format)
{
    QuietLibraryLog();
    const RawYuvFormat raw = RawYuvForFourcc(format.header.biCompression);
    if (raw.format == AV_PIX_FMT_NONE)
        return nullptr;
    const AVPixFmtDescriptor* pDescriptor = av_pix_fmt_desc_get(raw.format);
    if (pDescriptor && (pDescriptor->flags & (AV_PIX_FMT_FLAG_PAL | AV_PIX_FMT_FLAG_HWACCEL))) {
        SetFailure("the raw video layout " + FourccText(format.header.biCompression) +
                   " holds colour numbers without a colour table, which cannot be read");
        return nullptr;
    }
    auto p = std::make_unique<YuvProducer>(file, stream, format, raw);
    if (!p->Init()) {
        SetFailure("the raw video layout " + FourccText(format.header.biCompression) + " does not fit the frame size " +
                   std::to_string(format.nWidth) + "x" + std::to_string(format.nHeight));
        return nullptr;
    }
    return p;
}

} // namespace avifile
