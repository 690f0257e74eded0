#include "platform/avifile/framesource.h"

#include <algorithm>

#include "platform/avifile/codecdecoder.h"
#include "platform/avifile/failure.h"
#include "platform/avifile/pagesbehind.h"
#include "platform/avifile/readahead.h"
#include "platform/avifile/readstats.h"

namespace avifile {
namespace {

constexpr int kDeliveredBitCountFloor = 24;

// Frames straight from one producer, for random access and single-threaded use.
class DirectFrames final : public GetFrame {
public:
    DirectFrames(std::unique_ptr<FrameProducer> pProducer, LONG nFrames, const OpenedAviPtr& file,
                 std::size_t nStream, const ProducerTraits& traits)
        : m_pProducer(std::move(pProducer)), m_nFrames(nFrames), m_behind(file, nStream),
          m_check(file, nStream, traits.bIndependent ? 0 : kReorderLookahead)
    {
    }

    void* Frame(LONG lPos) override
    {
        if (lPos < 0 || lPos >= m_nFrames)
            return nullptr;
        if (lPos != m_nShown) {
            const bool bNext = lPos == m_nShown + 1;
            m_nShown = -1;
            const bool bMade = m_pProducer->Produce(lPos, &m_frame);
            if (!m_check.Intact(lPos) || !bMade)
                return nullptr;
            m_nShown = lPos;
            // Frame lPos is made, so every sample before the next frame's has been read.
            if (bNext)
                m_behind.ReadingFrom(lPos + 1);
            else
                m_behind.Restart();
        }
        return m_frame.Packed();
    }

private:
    std::unique_ptr<FrameProducer> m_pProducer;
    LONG m_nFrames;
    LONG m_nShown = -1;
    DibFrame m_frame;
    PagesBehind m_behind;
    ShrinkCheck m_check;
    detail::LiveToken<detail::ReadObject::kDecoder> m_live;
};

} // namespace

ShrinkCheck::ShrinkCheck(const OpenedAviPtr& file, std::size_t nStream, std::size_t nLookahead) : m_file(file)
{
    const std::vector<AviSample>& samples = file->layout.streams[nStream].samples;
    const std::vector<std::int32_t> shown = ShownSamples(samples);
    const std::size_t nFrames = shown.size();
    auto endOf = [&](std::size_t i) -> std::uint64_t {
        return shown[i] >= 0 ? samples[std::size_t(shown[i])].nOffset + samples[std::size_t(shown[i])].nSize : 0;
    };
    m_ends.resize(nFrames, 0);
    if (nLookahead == 0) {
        for (std::size_t i = 0; i < nFrames; ++i)
            m_ends[i] = endOf(i);
        return;
    }
    // A decoder with state has read every sample before a frame, and up to nLookahead after it.
    std::vector<std::uint64_t> farthest(nFrames, 0);
    for (std::size_t i = 0; i < nFrames; ++i)
        farthest[i] = std::max(i > 0 ? farthest[i - 1] : 0, endOf(i));
    for (std::size_t i = 0; i < nFrames; ++i)
        m_ends[i] = farthest[std::min(i + nLookahead, nFrames - 1)];
}

bool ShrinkCheck::Intact(LONG lPos) const
{
    // A frame that shows a sample reads up to its end; one before the first sample reads nothing.
    const std::uint64_t nEnd = lPos >= 0 && std::size_t(lPos) < m_ends.size() ? m_ends[std::size_t(lPos)] : 0;
    if (nEnd == 0 || !m_file->map->Damaged(0, nEnd))
        return true;
    SetFailure("the file shrank while it was being read: another program cut it short or rewrote it");
    return false;
}

std::vector<std::int32_t> ShownSamples(const std::vector<AviSample>& samples)
{
    std::vector<std::int32_t> shown(samples.size());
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
    const int nBitCount = std::max<int>(format.header.biBitCount, kDeliveredBitCountFloor);
    pTraits->nFrameBytes = DibFrame::StrideFor(format.nWidth, nBitCount) * std::uint64_t(format.nHeight);
    if (auto p = OpenRgbProducer(file, stream, format))
        return p;
    if (auto p = OpenYuvProducer(file, stream, format))
        return p;
    bool bIntraOnly = false;
    auto p = OpenCodecProducer(file, stream, format, nThreads, &bIntraOnly);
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
    if (GetFrame* p = OpenReadAhead(file, nStream, nFrames, traits, &pProducer))
        return p;
    return new DirectFrames(std::move(pProducer), nFrames, file, nStream, traits);
}

} // namespace avifile
