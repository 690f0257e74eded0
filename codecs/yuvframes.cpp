// Raw pictures under a FourCC (YUY2, UYVY, I420, YV12, NV12, YUV9, RV24, RGBA, ...): each sample
// is read into a buffer, from which swscale writes 24-bit BGR (or RGB of the picture's own depth).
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
        const int nWidth = m_format.nWidth;
        const int nHeight = m_format.nHeight;
        std::size_t anPlaneSizes[4] = {0, 0, 0, 0};
        ptrdiff_t anLines[4] = {0, 0, 0, 0};
        if (av_image_fill_linesizes(m_anStrides, m_raw.format, nWidth) < 0)
            return false;
        for (int i = 0; i < 4; ++i)
            anLines[i] = m_anStrides[i];
        if (av_image_fill_plane_sizes(anPlaneSizes, m_raw.format, nHeight, anLines) < 0)
            return false;
        std::size_t nOffset = 0;
        for (int i = 0; i < 4; ++i) {
            m_anPlaneOffsets[i] = nOffset;
            nOffset += anPlaneSizes[i];
        }
        m_nSampleBytes = nOffset;
        if (m_raw.bSwapChroma)
            std::swap(m_anPlaneOffsets[1], m_anPlaneOffsets[2]);
        return true;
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
        const std::uint8_t* pData = SampleData(m_stream.samples[std::size_t(nSample)]);
        if (!pData)
            return false;
        const std::uint8_t* apPlanes[4] = {nullptr, nullptr, nullptr, nullptr};
        for (int i = 0; i < 4; ++i)
            apPlanes[i] = m_anStrides[i] ? pData + m_anPlaneOffsets[i] : nullptr;
        const SourcePicture picture{apPlanes, m_anStrides, m_raw.format, m_format.nWidth, m_format.nHeight,
                                    AVCOL_RANGE_UNSPECIFIED, AVCOL_SPC_UNSPECIFIED};
        return m_converter.Convert(picture, m_format.nWidth, m_format.nHeight, pOut, m_nBitCount);
    }

private:
    // swscale's vector code reads a little past the end of a row, so the buffer has room beyond
    // the sample.
    static constexpr std::size_t kReadSlack = 256;

    const std::uint8_t* SampleData(const AviSample& sample)
    {
        if (sample.nSize < m_nSampleBytes)
            return nullptr;
        m_padded.resize(m_nSampleBytes + kReadSlack, 0);
        if (!m_file->input->ReadAt(sample.nOffset, m_padded.data(), m_nSampleBytes))
            return nullptr;
        return m_padded.data();
    }

    OpenedAviPtr m_file;
    const AviStreamLayout& m_stream;
    VideoFormat m_format;
    RawYuvFormat m_raw;
    std::vector<std::int32_t> m_shown;
    int m_anStrides[4] = {0, 0, 0, 0};
    std::size_t m_anPlaneOffsets[4] = {0, 0, 0, 0};
    std::size_t m_nSampleBytes = 0;
    int m_nBitCount = 24;
    std::vector<std::uint8_t> m_padded;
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
