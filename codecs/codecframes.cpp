// Compressed streams: libavcodec decodes, swscale converts to 24-bit bottom-up BGR.
//
// Positions: the stored (non-empty) samples are numbered 0, 1, 2, ... in file order, and the
// decoder's n-th picture in display order is picture n. Every packet carries its number as pts.
// - A codec that never reorders puts pictures out in the order it takes packets in, so a
//   picture's pts is its position.
// - A codec with B-frames puts pictures out in display order. After a start at key frame K every
//   picture stored before K is shown before every picture stored from K on, so the first picture
//   out whose pts is at least K is picture K and the ones after it follow one by one. Pictures
//   that follow K in display order but precede it in the file (open GOPs) need the GOP before,
//   so such a codec starts one key frame earlier than K.
// - A stream that starts between key frames shows black up to its first key frame, and from
//   there on as far as the pictures that need what came before it reach (LeadingPictures).
// Sequential requests continue where the decoder stands; a request behind it, or one a key frame
// ahead of what has been fed, starts again at the key frame before the wanted picture.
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

constexpr std::int32_t kNothingShown = -2;
constexpr std::int32_t kBlackShown = -1;
constexpr int kPaletteEntries = AVPALETTE_SIZE / 4;
// Steps (packets fed or pictures taken) allowed per picture beyond the distance to it, so that a
// decoder that keeps failing cannot hold a request forever.
constexpr std::int64_t kStepSlack = 64;
// Pictures decoded to find the undecodable ones at the start of a stream cut between key frames.
constexpr std::int64_t kProbePictures = 3 * std::int64_t(kReorderLookahead);

class CodecProducer final : public FrameProducer {
public:
    CodecProducer(const OpenedAviPtr& file, const AviStreamLayout& stream, const VideoFormat& format,
                  std::unique_ptr<CodecDecoder> pDecoder)
        : m_file(file), m_stream(stream), m_format(format), m_pDecoder(std::move(pDecoder))
    {
        m_frameToCoded.resize(stream.samples.size(), kBlackShown);
        for (std::size_t i = 0; i < stream.samples.size(); ++i) {
            if (stream.samples[i].nSize > 0) {
                if (m_pDecoder->IntraOnly() || stream.samples[i].bKey)
                    m_keys.push_back(std::int32_t(m_coded.size()));
                m_coded.push_back(std::int32_t(i));
            }
            m_frameToCoded[i] = m_coded.empty() ? kBlackShown : std::int32_t(m_coded.size()) - 1;
        }
        // A stream that marks no key frame at all is decoded from its first sample. One that was
        // cut between key frames (a stream copy, a capture started mid-stream) begins with
        // pictures whose references are not in the file: they show black, as dropped frames
        // before the first picture do, and decoding starts at the first key frame (FirstShown).
        if (m_keys.empty() && !m_coded.empty())
            m_keys.push_back(0);
        MakePalette();
    }

    bool Produce(LONG lPos, DibFrame* pOut) override
    {
        m_bReadShort = false;
        const bool bMade = MakeFrom(lPos, pOut);
        if (FailedForMemory()) {
            // A sample or a picture may have been lost on the way: the next frame starts afresh
            // at its key frame.
            m_bEnded = true;
            return false;
        }
        return bMade && !m_bReadShort;
    }

private:
    bool MakeFrom(LONG lPos, DibFrame* pOut)
    {
        const std::int32_t nCoded = m_frameToCoded[std::size_t(lPos)];
        if (nCoded == kBlackShown || nCoded < FirstShown()) {
            if (!pOut->Layout(m_format.nWidth, m_format.nHeight, 24, BI_RGB, 0, 0))
                return false;
            std::memset(pOut->Bits(), 0, pOut->Stride() * std::size_t(pOut->Height()));
            return true;
        }
        // A dropped frame shows the picture before it again, which the decoder has passed.
        if (nCoded == m_nLastPos && m_last)
            return Show(m_last.get(), nCoded, pOut);
        return DecodeTo(nCoded, pOut);
    }

    // The first stored picture that is shown; black before it.
    std::int32_t FirstShown()
    {
        if (m_nFirstShown < 0) {
            if (!m_keys.empty() && m_keys.front() > 0 && PrimeWithLeadingSamples()) {
                std::vector<std::int32_t> keys(m_keys.size() + 1, 0);
                std::copy(m_keys.begin(), m_keys.end(), keys.begin() + 1);
                m_keys.swap(keys);
            }
            m_nFirstShown = m_keys.empty() ? 0 : m_keys.front() + LeadingPictures();
        }
        return m_nFirstShown;
    }

    // Feeds the decoder the samples before the first key frame, as FFmpeg's decoder is fed them
    // when it reads the file from the start; their pictures are not shown. A decoder may settle
    // from the first picture it can make how it reads the whole stream (MPEG-4 tagged XVID takes
    // Xvid's IDCT unless an encoder's name came first), and from here on it reads the stream as
    // FFmpeg's does. Returns whether the first sample, not marked as a key frame while later ones
    // are, decodes on its own to a key picture all the same (a writer that left its mark out).
    bool PrimeWithLeadingSamples()
    {
        m_pDecoder->Flush();
        MakePalette();
        m_nFeed = 0;
        m_bPaletteSent = false;
        m_bDraining = false;
        const std::int64_t nLeading = std::min<std::int64_t>(m_keys.front(), kProbePictures);
        bool bKey = false;
        for (std::int64_t nSteps = 4 * (nLeading + kStepSlack); nSteps > 0 && !m_bReadShort; --nSteps) {
            const int nResult = m_pDecoder->Receive();
            if (nResult == 0) {
                const AVFrame* pPicture = m_pDecoder->Picture();
                const std::int64_t nPts =
                    pPicture->pts != AV_NOPTS_VALUE ? pPicture->pts : pPicture->best_effort_timestamp;
                bKey = bKey || (nPts == 0 && pPicture->key_frame != 0);
                m_pDecoder->ReleasePicture();
            } else if (nResult != AVERROR(EAGAIN)) {
                break;
            } else if (m_nFeed < nLeading) {
                FeedOne();
            } else if (!m_bDraining) {
                m_pDecoder->Drain();
                m_bDraining = true;
            } else {
                break;
            }
        }
        m_pDecoder->ReleasePicture();
        m_pDecoder->Flush();
        m_bDraining = false;
        m_bStarted = false;
        return bKey;
    }

    // How many pictures a stream cut between key frames shows before the picture of its first key
    // frame that cannot be decoded: pictures stored after that key frame but shown before it
    // (an open GOP) refer to pictures the cut took away, and the decoder drops them. They are
    // found as the samples after the key frame that a decode from it never puts out; a picture
    // held back for reordering comes out at most kReorderLookahead samples late.
    std::int32_t LeadingPictures()
    {
        if (m_nLeading >= 0)
            return m_nLeading;
        m_nLeading = 0;
        const std::int32_t nKey = m_keys.front();
        if (!m_pDecoder->Reorders() || nKey == 0)
            return 0;
        Restart(nKey);
        std::vector<bool> seen(m_coded.size(), false);
        std::int64_t nLast = nKey;
        std::int64_t nPictures = 0;
        bool bEnded = false;
        for (std::int64_t nSteps = 4 * (kProbePictures + kStepSlack); nSteps > 0 && nPictures < kProbePictures; --nSteps) {
            const int nResult = m_pDecoder->Receive();
            if (nResult == 0) {
                const AVFrame* pPicture = m_pDecoder->Picture();
                const std::int64_t nPts =
                    pPicture->pts != AV_NOPTS_VALUE ? pPicture->pts : pPicture->best_effort_timestamp;
                if (nPts >= nKey && nPts < std::int64_t(seen.size())) {
                    seen[std::size_t(nPts)] = true;
                    nLast = std::max(nLast, nPts);
                }
                ++nPictures;
            } else if (nResult != AVERROR(EAGAIN) || !FeedOne()) {
                bEnded = true;
                break;
            }
        }
        const std::int64_t nUpTo = bEnded ? nLast : nLast - std::int64_t(kReorderLookahead);
        for (std::int64_t n = nKey + 1; n <= nUpTo; ++n)
            m_nLeading += seen[std::size_t(n)] ? 0 : 1;
        m_pDecoder->ReleasePicture();
        m_bStarted = false;
        return m_nLeading;
    }

    void MakePalette()
    {
        m_nChangesApplied = 0;
        if (m_format.header.biBitCount > 8 || m_format.colors.Empty()) {
            m_palette.clear();
            return;
        }
        m_palette.assign(kPaletteEntries, 0xFF000000u);
        const std::size_t nColors = std::min<std::size_t>(kPaletteEntries, m_format.colors.Size() / sizeof(RGBQUAD));
        for (std::size_t i = 0; i < nColors; ++i) {
            RGBQUAD quad;
            m_format.colors.Read(m_format.colors.Begin() + i * sizeof(quad), &quad);
            m_palette[i] = 0xFF000000u | (std::uint32_t(quad.rgbRed) << 16) | (std::uint32_t(quad.rgbGreen) << 8) |
                           quad.rgbBlue;
        }
    }

    // Applies the palette changes that come before sample nSample; true when any did. A change
    // chunk holds a first entry, a count (0: 256), flags, then red, green, blue and flags per
    // entry; the entries wrap past 255 as FFmpeg reads them.
    bool ApplyPaletteChanges(std::int32_t nSample)
    {
        const std::vector<AviPaletteChange>& changes = m_stream.paletteChanges;
        bool bChanged = false;
        for (; m_nChangesApplied < changes.size() && changes[m_nChangesApplied].nBeforeSample <= std::uint32_t(nSample);
             ++m_nChangesApplied) {
            const AviPaletteChange& change = changes[m_nChangesApplied];
            std::uint8_t aChange[4 + 4 * kPaletteEntries];
            const std::size_t nBytes = std::min<std::size_t>(sizeof(aChange), change.nSize);
            if (m_palette.empty() || nBytes < 8 || !m_file->input->ReadAt(change.nOffset, aChange, nBytes))
                continue;
            const std::size_t nCount = aChange[1] == 0 ? kPaletteEntries : aChange[1];
            const std::size_t nEntries = std::min(nCount, (nBytes - 4) / 4);
            for (std::size_t i = 0; i < nEntries; ++i) {
                const std::uint8_t* p = aChange + 4 + 4 * i;
                m_palette[(aChange[0] + i) & 0xFF] =
                    0xFF000000u | (std::uint32_t(p[0]) << 16) | (std::uint32_t(p[1]) << 8) | p[2];
            }
            bChanged = true;
        }
        return bChanged;
    }

    std::int32_t KeyAtOrBefore(std::int32_t nCoded) const
    {
        auto it = std::upper_bound(m_keys.begin(), m_keys.end(), nCoded);
        return it == m_keys.begin() ? m_keys.front() : *(it - 1);
    }

    // Where decoding for picture nTarget starts, and the key frame its positions count from.
    void StartFor(std::int32_t nTarget, std::int32_t* pnStart, std::int32_t* pnKey) const
    {
        *pnKey = KeyAtOrBefore(nTarget);
        *pnStart = m_pDecoder->Reorders() && *pnKey > m_keys.front() ? KeyAtOrBefore(*pnKey - 1) : *pnKey;
    }

    bool CanContinueTo(std::int32_t nTarget) const
    {
        if (!m_bStarted || m_bEnded)
            return false;
        if (m_bHavePending && m_nPendingPos <= nTarget)
            return true;
        const std::int64_t nNext = m_bAligned ? m_nNextOut : m_nAlignKey;
        if (nNext > nTarget)
            return false;
        std::int32_t nStart = 0;
        std::int32_t nKey = 0;
        StartFor(nTarget, &nStart, &nKey);
        return nStart <= m_nFeed;
    }

    void Restart(std::int32_t nTarget)
    {
        std::int32_t nStart = 0;
        StartFor(nTarget, &nStart, &m_nAlignKey);
        m_pDecoder->Flush();
        // The colours in force at the start: the format's, changed by every change before it.
        if (nStart < m_nFeed)
            MakePalette();
        m_nFeed = nStart;
        m_bAligned = !m_pDecoder->Reorders();
        m_nNextOut = nStart;
        m_bDraining = false;
        m_bEnded = false;
        m_bHavePending = false;
        m_bPaletteSent = false;
        m_bStarted = true;
    }

    // The position of the picture just taken, or -1 when it is to be passed over.
    std::int64_t PositionOf(const AVFrame* pPicture)
    {
        const std::int64_t nPts = pPicture->pts != AV_NOPTS_VALUE ? pPicture->pts : pPicture->best_effort_timestamp;
        if (!m_pDecoder->Reorders()) {
            if (nPts < 0 || nPts >= std::int64_t(m_coded.size()))
                return -1;
            m_nNextOut = nPts + 1;
            return nPts;
        }
        if (!m_bAligned) {
            if (nPts == AV_NOPTS_VALUE || nPts < m_nAlignKey)
                return -1;
            m_bAligned = true;
            m_nNextOut = m_nAlignKey + (m_nAlignKey == m_keys.front() ? std::max(m_nLeading, 0) : 0);
        }
        return m_nNextOut++;
    }

    bool FeedOne()
    {
        if (m_nFeed < std::int32_t(m_coded.size())) {
            const std::int32_t nSample = m_coded[std::size_t(m_nFeed)];
            const AviSample& sample = m_stream.samples[std::size_t(nSample)];
            if (ApplyPaletteChanges(nSample))
                m_bPaletteSent = false;
            std::uint8_t* pData = m_pDecoder->PacketBuffer(sample.nSize);
            const std::uint32_t* pPalette = !m_bPaletteSent && !m_palette.empty() ? m_palette.data() : nullptr;
            if (pData && !m_file->input->ReadAt(sample.nOffset, pData, sample.nSize)) {
                // The file has shrunk under the sample (the reason is set): the picture asked for
                // is not made, rather than made from what the decoder has.
                m_bReadShort = true;
                pData = nullptr;
            }
            // A packet the decoder refuses is damaged; the pictures around it may still decode.
            // Marked as FFmpeg's AVI reader marks it: a key frame where the index says so, and
            // every sample of a codec whose pictures are all key frames.
            if (pData) {
                m_pDecoder->Send(m_nFeed, sample.bKey || m_pDecoder->IntraOnly(), pPalette);
                m_bPaletteSent = true;
            }
            ++m_nFeed;
            return true;
        }
        if (!m_bDraining) {
            m_pDecoder->Drain();
            m_bDraining = true;
            return true;
        }
        return false;
    }

    bool DecodeTo(std::int32_t nTarget, DibFrame* pOut)
    {
        if (!CanContinueTo(nTarget))
            Restart(nTarget);
        if (m_bHavePending) {
            m_bHavePending = false;
            if (m_nPendingPos == nTarget)
                return Show(m_pending.get(), nTarget, pOut);
        }
        std::int64_t nSteps = 2 * (std::int64_t(nTarget) - m_nFeed + kStepSlack) + 2 * std::int64_t(m_coded.size());
        while (nSteps-- > 0) {
            const int nResult = m_pDecoder->Receive();
            if (nResult == 0) {
                const std::int64_t nPos = PositionOf(m_pDecoder->Picture());
                if (nPos == nTarget)
                    return Show(m_pDecoder->Picture(), nTarget, pOut);
                if (nPos > nTarget) {
                    Keep(nPos);  // the wanted picture was lost; the one after it may be asked next
                    return false;
                }
            } else if (nResult == AVERROR(EAGAIN)) {
                if (!FeedOne())
                    break;
            } else if (nResult == AVERROR_EOF) {
                break;
            }
        }
        m_bEnded = true;
        return false;
    }

    // Holds a reference to a picture of the decoder's in *pHolder (allocated on first use).
    static bool Hold(std::unique_ptr<AVFrame, void (*)(AVFrame*)>* pHolder, const AVFrame* pPicture)
    {
        if (!*pHolder)
            pHolder->reset(av_frame_alloc());
        if (*pHolder) {
            av_frame_unref(pHolder->get());
            if (av_frame_ref(pHolder->get(), pPicture) == 0)
                return true;
        }
        SetNoMemory();
        return false;
    }

    void Keep(std::int64_t nPos)
    {
        if (Hold(&m_pending, m_pDecoder->Picture())) {
            m_bHavePending = true;
            m_nPendingPos = nPos;
        }
    }

    // An intra-only codec keeps no picture once it is converted: a dropped frame after it decodes
    // its one sample again, and the decoder needs one picture buffer instead of two (several
    // such decoders run side by side while a video loads).
    bool Show(const AVFrame* pPicture, std::int32_t nPos, DibFrame* pOut)
    {
        const bool bKeep = !m_pDecoder->IntraOnly();
        if (bKeep && pPicture != m_last.get()) {
            m_nLastPos = Hold(&m_last, pPicture) ? nPos : kNothingShown;
        }
        // Every frame comes at the size the stream's format gives, as from any frame decoder of the
        // AVI services; a picture of another size (a codec that changes it midway) is scaled.
        const bool bShown = m_converter.Convert(SourcePicture::Of(pPicture), m_format.nWidth, m_format.nHeight, pOut);
        if (!bKeep)
            m_pDecoder->ReleasePicture();
        return bShown;
    }

    static void FreeFrame(AVFrame* p) { av_frame_free(&p); }

    OpenedAviPtr m_file;
    const AviStreamLayout& m_stream;
    VideoFormat m_format;
    std::unique_ptr<CodecDecoder> m_pDecoder;
    std::vector<std::int32_t> m_frameToCoded;  // frame -> stored-sample position, kBlackShown before the first key
    std::vector<std::int32_t> m_coded;  // stored-sample position -> sample index
    std::vector<std::int32_t> m_keys;  // stored-sample positions of key frames, ascending
    std::vector<std::uint32_t> m_palette;
    BgrConverter m_converter;
    std::unique_ptr<AVFrame, void (*)(AVFrame*)> m_pending{nullptr, FreeFrame};
    std::unique_ptr<AVFrame, void (*)(AVFrame*)> m_last{nullptr, FreeFrame};  // the picture shown last
    std::int32_t m_nLastPos = kNothingShown;
    std::int64_t m_nPendingPos = 0;
    bool m_bHavePending = false;
    std::int32_t m_nFeed = 0;
    std::int32_t m_nAlignKey = 0;
    std::int64_t m_nNextOut = 0;
    bool m_bStarted = false;
    bool m_bAligned = false;
    bool m_bDraining = false;
    bool m_bEnded = false;
    bool m_bPaletteSent = false;
    std::int32_t m_nLeading = -1;  // LeadingPictures(), -1 until it is known
    std::int32_t m_nFirstShown = -1;  // FirstShown(), -1 until it is known
    std::size_t m_nChangesApplied = 0;  // how many of the stream's palette changes m_palette holds
    bool m_bReadShort = false;  // a sample read while making the current frame came up short
};

// FFmpeg's reader looks for the headers of a stream without codec data among the samples it
// reads to learn the streams: at most 5 MB of them, or 5 seconds.
constexpr std::uint64_t kHeaderProbeBytes = 5000000;
constexpr std::uint64_t kHeaderProbeSeconds = 5;
constexpr std::uint64_t kMicrosecondsPerSecond = 1000000;
constexpr std::uint64_t kFallbackRate = 25;

std::vector<std::uint8_t> HeadersInSamples(const OpenedAvi& file, const AviStreamLayout& stream, AVCodecID id)
{
    StreamHeaders headers(id);
    if (!headers.Wanted())
        return {};
    // The rate as FFmpeg's reader takes it: a stream header without one runs at the main header's
    // frame period, or at 25 frames a second.
    std::uint64_t nRate = stream.header.dwRate;
    std::uint64_t nScale = stream.header.dwScale;
    if (nRate == 0 || nScale == 0) {
        const DWORD nPeriod = file.layout.mainHeader.dwMicroSecPerFrame;
        nRate = nPeriod ? kMicrosecondsPerSecond : kFallbackRate;
        nScale = nPeriod ? nPeriod : 1;
    }
    const std::uint64_t nSamples = kHeaderProbeSeconds * nRate / nScale + 1;
    std::uint64_t nRead = 0;
    for (std::size_t i = 0; i < stream.samples.size() && i < nSamples && nRead < kHeaderProbeBytes; ++i) {
        const AviSample& sample = stream.samples[i];
        if (sample.nSize == 0)
            continue;
        nRead += sample.nSize;
        std::uint8_t* pData = headers.SampleBuffer(sample.nSize);
        if (!pData || !file.input->ReadAt(sample.nOffset, pData, sample.nSize))
            break;
        if (headers.Look())
            return headers.Found();
    }
    return {};
}

} // namespace

std::unique_ptr<FrameProducer> OpenCodecProducer(const OpenedAviPtr& file, const AviStreamLayout& stream,
                                                 const VideoFormat& format, int nThreads, bool* pbIntraOnly)
{
    AVCodecID id = CodecForFourcc(format.header.biCompression);
    if (id == AV_CODEC_ID_NONE)
        id = CodecForFourcc(stream.header.fccHandler);
    if (id == AV_CODEC_ID_NONE) {
        SetFailure("the video is compressed with the codec " + FourccText(format.header.biCompression) +
                   ", which this build cannot decode");
        return nullptr;
    }
    const std::vector<std::uint8_t> headers = format.codecData.Empty() ? HeadersInSamples(*file, stream, id)
                                                                       : std::vector<std::uint8_t>();
    std::unique_ptr<CodecDecoder> pDecoder = CodecDecoder::Open(id, format, nThreads, headers);
    if (!pDecoder) {
        SetFailure("the decoder for the codec " + FourccText(format.header.biCompression) +
                   " cannot open this video's format (" + std::to_string(format.nWidth) + "x" +
                   std::to_string(format.nHeight) + ")");
        return nullptr;
    }
    *pbIntraOnly = pDecoder->IntraOnly();
    return std::make_unique<CodecProducer>(file, stream, format, std::move(pDecoder));
}

} // namespace avifile
