/*
 * Opens the decoder for one video stream and picks how its frames are handed out. OpenFrameSource
 * settles the codec's thread count from the memory at hand, opens a producer, and lets the traits
 * found on the way decide whether OpenReadAhead takes over; otherwise DirectFrames serves frames
 * from that producer on the caller's thread. Short memory is handled through the shared failure
 * state: a failure put down to memory is cleared and the work tried once more with one codec
 * thread.
 */
#include "codecs/framesource.h"

#include <algorithm>

#include "codecs/decoder.h"
#include "codecs/readahead.h"
#include "system/cpustatus.h"
#include "system/failure.h"
#include "system/threadstart.h"

namespace avifile {
namespace {

constexpr int kDeliveredBitCountFloor = 24;

// Frames straight from one producer, for random access and single-threaded use.
class DirectFrames final : public GetFrame {
public:
    DirectFrames(std::unique_ptr<FrameProducer> pProducer, LONG nFrames, OpenedAviPtr file, std::size_t nStream,
                 int nThreads, const ProducerTraits& traits)
        : m_pProducer(std::move(pProducer)), m_nFrames(nFrames), m_file(std::move(file)), m_nStream(nStream),
          m_nThreads(nThreads), m_nFrameBytes(traits.nFrameBytes), m_bIndependent(traits.bIndependent)
    {
    }

    void* Frame(LONG lPos) override
    {
        if (lPos < 0 || lPos >= m_nFrames)
            return nullptr;
        if (lPos != m_nShown) {
            // Produce may leave m_frame half written, so it counts as holding nothing until the
            // new frame is complete; a failed frame is then made afresh when asked for again.
            m_nShown = -1;
            bool bMade = m_pProducer->Produce(lPos, &m_frame);
            // Must come before the FailedForMemory test: a codec that failed without a reason gets
            // one here, and only then is the retry below tried.
            if (!bMade)
                NoteShortMemory(m_nFrameBytes);
            if (!bMade && FailedForMemory() && m_nThreads != 1) {
                // A codec's own threads each hold pictures: the frame again with one thread.
                m_pProducer.reset();
                m_nThreads = 1;
                // NoteShortMemory keeps a reason already set, so the first attempt's must go
                // before the second is judged.
                ClearFailure();
                ProducerTraits unused;
                m_pProducer = OpenProducer(m_file, m_nStream, 1, &unused);
                bMade = m_pProducer && m_pProducer->Produce(lPos, &m_frame);
                if (!bMade)
                    NoteShortMemory(m_nFrameBytes);
            }
            if (!bMade)
                return nullptr;
            m_nShown = lPos;
        }
        return m_frame.Packed();
    }

    std::uint64_t WorkingSet() override
    {
        const unsigned nThreads = m_nThreads > 0 ? unsigned(m_nThreads) : machine::UsableProcessors();
        return DecoderWorkingSet(nThreads, m_nFrameBytes, m_bIndependent);
    }

private:
    std::unique_ptr<FrameProducer> m_pProducer;
    LONG m_nFrames;
    OpenedAviPtr m_file;
    std::size_t m_nStream;
    int m_nThreads;  // the codec's own (0: libavcodec's choice)
    std::uint64_t m_nFrameBytes;
    bool m_bIndependent;
    // The frame m_frame holds, or -1 for none, which no accepted lPos equals.
    LONG m_nShown = -1;
    DibFrame m_frame;
};

} // namespace

void NoteShortMemory(std::uint64_t nFrameBytes)
{
    if (!HasFailure() && MemoryHeadroom() < ThreadReserve() + 4 * nFrameBytes)
        SetNoMemory();
}

std::vector<std::int32_t> ShownSamples(const std::vector<AviSample>& samples)
{
    // Sample sizes 0, 5, 0, 7 give -1, 1, 1, 3.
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
    // An 8-bit stream is counted at 24 bits a pixel, a 32-bit one at 32.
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

std::uint64_t DecoderWorkingSet(unsigned nThreads, std::uint64_t nFrameBytes, bool bIndependent)
{
    constexpr std::uint64_t kReferencePictures = 16;
    // With 8 threads and 640 x 480 frames of 921600 bytes, dependent frames need 8 + 1 + 16 = 25
    // pictures of 460800 bytes, 11520000 in all; independent ones need 9.
    const std::uint64_t nPictures = std::uint64_t(nThreads) + 1 + (bIndependent ? 0 : kReferencePictures);
    return nPictures * (nFrameBytes / 2);
}

GetFrame* OpenFrameSource(const OpenedAviPtr& file, std::size_t nStream)
{
    const LONG nFrames = LONG(file->layout.streams[nStream].samples.size());
    ProducerTraits traits;
    int nThreads = DecodeThreads();
    VideoFormat format;
    if (nThreads == 0 && ReadVideoFormat(file->layout.streams[nStream], &format)) {
        // Each of a codec's own threads holds pictures of its own: no more of them than fit in
        // half the memory at hand (libavcodec's choice when they all fit).
        const std::uint64_t nPerThread = ThreadReserve() + 4 * std::uint64_t(format.nWidth) * format.nHeight * 3;
        // With 400 MB at hand and 50 MB a thread, 4 fit: 8 processors get 4 threads, while 4
        // processors leave nThreads at 0. When none fits, one is still used.
        const std::uint64_t nFit = MemoryHeadroom() / 2 / nPerThread;
        if (nFit < machine::UsableProcessors())
            nThreads = int(std::max<std::uint64_t>(nFit, 1));
    }
    std::unique_ptr<FrameProducer> pProducer = OpenProducer(file, nStream, nThreads, &traits);
    if (!pProducer && FailedForMemory() && nThreads != 1) {
        // A codec's own threads each hold pictures: one thread may fit where they did not.
        ClearFailure();
        nThreads = 1;
        pProducer = OpenProducer(file, nStream, nThreads, &traits);
    }
    if (!pProducer)
        return nullptr;
    // Read-ahead opens producers of its own, so on this return the one opened above is destroyed,
    // having served to fill in traits and show that the stream decodes.
    if (GetFrame* p = OpenReadAhead(file, nStream, nFrames, traits))
        return p;
    return new DirectFrames(std::move(pProducer), nFrames, file, nStream, nThreads, traits);
}

} // namespace avifile
