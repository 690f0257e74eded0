/*
 * Opens a video stream as a source of decoded frames. The format is offered to the RGB, YUV and
 * codec producers in turn, and the first that accepts it is used. That producer then goes to the
 * read-ahead source, or, when none is opened, is wrapped in a plain source that decodes on the
 * caller's thread.
 */
#include "platform/avifile/framesource.h"

#include <algorithm>

#include "platform/avifile/codecdecoder.h"
#include "platform/avifile/failure.h"
#include "platform/avifile/readahead.h"
#include "platform/avifile/readstats.h"

namespace avifile {
namespace {

constexpr int kDeliveredBitCountFloor = 24;

// Frames straight from one producer, for random access and single-threaded use.
class DirectFrames final : public GetFrame {
public:
    DirectFrames(std::unique_ptr<FrameProducer> pProducer, LONG nFrames)
        : m_pProducer(std::move(pProducer)), m_nFrames(nFrames)
    {
    }

    void* Frame(LONG lPos) override
    {
        if (lPos < 0 || lPos >= m_nFrames)
            return nullptr;
        if (lPos != m_nShown) {
            // Forgotten before decoding, as a failed Produce may leave m_frame half changed; the
            // next request for either position then decodes again.
            m_nShown = -1;
            if (!m_pProducer->Produce(lPos, &m_frame))
                return nullptr;
            m_nShown = lPos;
        }
        return m_frame.Packed();
    }

private:
    std::unique_ptr<FrameProducer> m_pProducer;
    LONG m_nFrames;
    LONG m_nShown = -1;
    DibFrame m_frame;
    detail::LiveToken<detail::ReadObject::kDecoder> m_live;
};

} // namespace

std::vector<std::int32_t> ShownSamples(const std::vector<AviSample>& samples)
{
    std::vector<std::int32_t> shown(samples.size());
    // Sizes 0, 5, 0, 7 give -1, 1, 1, 3.
    std::int32_t nLast = -1;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        if (samples[i].nSize > 0)
            nLast = std::int32_t(i);
        shown[i] = nLast;
    }
    return shown;
}

std::unique_ptr<FrameProducer> OpenProducer(const OpenedAviPtr& file, std::size_t nStream, int nThreads,
                                            ProducerTraits* pTraits)
{
    const AviStreamLayout& stream = file->layout.streams[nStream];
    VideoFormat format;
    if (!ReadVideoFormat(stream, &format))
        return nullptr;
    pTraits->bIndependent = true;
    // Palette and 16-bit formats are counted as 24-bit frames, while 32-bit ones keep their 32.
    const int nBitCount = std::max<int>(format.header.biBitCount, kDeliveredBitCountFloor);
    pTraits->nFrameBytes = DibFrame::StrideFor(format.nWidth, nBitCount) * std::uint64_t(format.nHeight);
    if (auto p = OpenRgbProducer(file, stream, format))
        return p;
    if (auto p = OpenYuvProducer(file, stream, format))
        return p;
    bool bIntraOnly = false;
    auto p = OpenCodecProducer(file, stream, format, nThreads, &bIntraOnly);
    // Only the codec path can clear this: its frames may need earlier ones, unlike raw pictures.
    pTraits->bIndependent = bIntraOnly;
    return p;
}

GetFrame* OpenFrameSource(const OpenedAviPtr& file, std::size_t nStream)
{
    const LONG nFrames = LONG(file->layout.streams[nStream].samples.size());
    ProducerTraits traits;
    std::unique_ptr<FrameProducer> pProducer = OpenProducer(file, nStream, DecodeThreads(), &traits);
    if (!pProducer)
        return nullptr;
    // Passed by address so that read-ahead can take the producer over; when it returns null the
    // producer must still be here for DirectFrames.
    if (GetFrame* p = OpenReadAhead(file, nStream, nFrames, traits, &pProducer))
        return p;
    return new DirectFrames(std::move(pProducer), nFrames);
}

} // namespace avifile
