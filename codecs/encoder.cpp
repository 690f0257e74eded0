#include "codecs/encoder.h"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <deque>
#include <mutex>
#include <new>
#include <string>
#include <system_error>
#include <thread>

#include "codecs/codectable.h"
#include "codecs/decoder.h"
#include "codecs/ffmpeg.h"
#include "pixels/picturerows.h"
#include "platform/win32/vfwdef.h"
#include "system/cpustatus.h"
#include "system/failure.h"
#include "system/memstatus.h"
#include "system/threadstart.h"

namespace avifile {
namespace {

// The stream header's time base; the encoders need one, the samples do not depend on it.
constexpr AVRational kTimeBase = {1, 25};
// Row alignment of the encoder's pictures, enough for its vector code.
constexpr int kAlign = 64;

// The encoder of a handler: its row of the codec table, when that row has one.
const SCodecInfo* FindEncoding(DWORD fccHandler)
{
    const SCodecInfo* pCodec = FindCodecByHandler(fccHandler);
    return pCodec && pCodec->pszEncoder ? pCodec : nullptr;
}

AVPixelFormat PixelFormatOf(PictureLayout layout)
{
    switch (layout) {
    case PictureLayout::kBgr0: return AV_PIX_FMT_BGR0;
    case PictureLayout::kGbrPlanes: return AV_PIX_FMT_GBRP;
    case PictureLayout::kBgrRows: break;
    }
    return AV_PIX_FMT_BGR24;
}

constexpr const char* kNoMemoryToEncode = "there is not enough memory to encode a frame";

// What a frame thread (Ut Video's) holds, a pixel: its picture and buffers.
constexpr std::uint64_t kFrameThreadBytesPerPixel = 7;
// FFV1 writes every sample into one buffer that libavcodec sizes for the worst case, 148 bytes a
// pixel (293 MiB at 1080p); its slice threads share it and keep little of their own.
constexpr std::uint64_t kFfv1SampleBytesPerPixel = 148;
constexpr std::uint64_t kSliceThreadBytesPerPixel = 1;

std::uint64_t Pixels(const BITMAPINFOHEADER& bih) { return std::uint64_t(bih.biWidth) * std::uint64_t(bih.biHeight); }

// What the codec needs whatever its threads: FFV1's sample buffer.
std::uint64_t SharedBytes(const SCodecInfo& codec, const BITMAPINFOHEADER& bih)
{
    return codec.fccHandler == comptypeFFV1 ? kFfv1SampleBytesPerPixel * Pixels(bih) : 0;
}

// A thread for each usable processor (no more than the codec's most), but no more than half the
// memory at hand holds beside what the codec needs anyway, down to one: under a memory cap a run
// then finishes, with the same samples, where a thread for each processor would not fit.
int EncoderThreads(const SCodecInfo& codec, const BITMAPINFOHEADER& bih)
{
    const int nProcessors = int(machine::UsableProcessors());
    const int nWanted = codec.nMostThreads > 0 ? std::min(nProcessors, codec.nMostThreads) : nProcessors;
    const std::uint64_t nPerThread =
        ThreadReserve() +
        (codec.threading == EncoderThreading::kSlices ? kSliceThreadBytesPerPixel : kFrameThreadBytesPerPixel) *
            Pixels(bih);
    const std::uint64_t nHeadroom = machine::ReadMemoryHeadroom().Least();
    const std::uint64_t nShared = SharedBytes(codec, bih);
    const std::uint64_t nFit = nHeadroom > nShared ? (nHeadroom - nShared) / 2 / nPerThread : 0;
    return int(std::clamp<std::uint64_t>(nFit, 1, std::uint64_t(nWanted)));
}

struct ContextFree {
    void operator()(AVCodecContext* p) const { avcodec_free_context(&p); }
};
using ContextPtr = std::unique_ptr<AVCodecContext, ContextFree>;

// nSlices 0: a codec whose threads share slices, without slices, or any other codec. *pbNoRoom
// tells whether libavcodec failed for want of memory or of a thread.
ContextPtr OpenContext(const SCodecInfo& codec, const BITMAPINFOHEADER& bih, int nSlices, int nThreads,
                       bool* pbNoRoom)
{
    const AVCodec* pCodec = avcodec_find_encoder_by_name(codec.pszEncoder);
    if (!pCodec)
        return nullptr;
    ContextPtr pContext(avcodec_alloc_context3(pCodec));
    *pbNoRoom = !pContext;
    if (!pContext)
        return nullptr;
    pContext->width = int(bih.biWidth);
    pContext->height = int(bih.biHeight);
    pContext->pix_fmt = PixelFormatOf(codec.layout);
    pContext->time_base = kTimeBase;
    pContext->codec_tag = codec.fccHandler;
    pContext->thread_count = nThreads;
    if (codec.threading == EncoderThreading::kSlices) {
        pContext->level = nSlices ? codec.nSlicedLevel : codec.nPlainLevel;
        pContext->slices = nSlices;
        pContext->thread_type = FF_THREAD_SLICE;
    } else {
        pContext->thread_type = FF_THREAD_FRAME;
    }
    const int nResult = avcodec_open2(pContext.get(), pCodec, nullptr);
    if (nResult < 0) {
        *pbNoRoom = nResult == AVERROR(ENOMEM) || nResult == AVERROR(EAGAIN);
        return nullptr;
    }
    return pContext;
}

// The codec's threads are its own, started by libavcodec: where they cannot be had (a process
// limit, a memory cap) the codec opens with none, on the encoding thread alone. The samples are
// the same either way; only the slices decide them, so a count the picture refuses is left for
// the next only when one thread cannot take it either.
ContextPtr OpenWithThreads(const SCodecInfo& codec, const BITMAPINFOHEADER& bih, int nSlices, bool* pbNoRoom)
{
    const int nThreads = EncoderThreads(codec, bih);
    if (ContextPtr p = OpenContext(codec, bih, nSlices, nThreads, pbNoRoom))
        return p;
    return nThreads > 1 ? OpenContext(codec, bih, nSlices, 1, pbNoRoom) : nullptr;
}

// A codec with slices in the slices its slice rule gives for the size, or (when the codec takes
// none of that size, as FFV1 for the largest pictures) without; any other codec as it comes.
ContextPtr OpenBestContext(const SCodecInfo& codec, const BITMAPINFOHEADER& bih, bool* pbNoRoom)
{
    if (const int nSlices = SlicesFor(codec, int(bih.biWidth), int(bih.biHeight))) {
        if (ContextPtr p = OpenWithThreads(codec, bih, nSlices, pbNoRoom))
            return p;
    }
    return OpenWithThreads(codec, bih, 0, pbNoRoom);
}

// Ut Video's samples in RGB: three planes, each its 256 code lengths, the end of each slice's
// data (32 bits each) and the data, then 32 bits of frame information. FFmpeg 5.1's encoder gives
// a frame room for no more than a byte a pixel; a frame that codes to more (noise) comes out cut
// short without a word, the planes' offsets running past the sample's end.
constexpr int kUtPlanes = 3;
constexpr std::size_t kUtCodeLengths = 256;
constexpr std::size_t kUtFrameInfo = 4;
constexpr std::size_t kUtExtradataFlags = 12;
constexpr int kUtSliceShift = 24;

int UtVideoSlices(const AVCodecContext& context)
{
    if (!context.extradata || context.extradata_size < int(kUtExtradataFlags + 4))
        return 1;
    std::uint32_t nFlags = 0;
    std::memcpy(&nFlags, context.extradata + kUtExtradataFlags, 4);
    return int(nFlags >> kUtSliceShift) + 1;
}

bool UtVideoSampleIsWhole(const std::uint8_t* pData, std::size_t nSize, int nSlices)
{
    std::size_t nAt = 0;
    for (int nPlane = 0; nPlane < kUtPlanes; ++nPlane) {
        nAt += kUtCodeLengths;
        const std::size_t nOffsets = 4 * std::size_t(nSlices);
        if (nAt + nOffsets > nSize)
            return false;
        std::uint32_t nEnd = 0;
        for (int i = 0; i < nSlices; ++i) {
            std::uint32_t nSliceEnd = 0;
            std::memcpy(&nSliceEnd, pData + nAt + 4 * std::size_t(i), 4);
            if (nSliceEnd < nEnd)
                return false;
            nEnd = nSliceEnd;
        }
        nAt += nOffsets + nEnd;
        if (nAt > nSize)
            return false;
    }
    return nAt + kUtFrameInfo == nSize;
}

// Bottom-up BGR rows into the encoder's top-down picture.
void FillPicture(AVFrame* pFrame, const BYTE* pBits, std::size_t nLineWidth)
{
    for (int y = 0; y < pFrame->height; ++y) {
        const BYTE* pSrc = pBits + std::size_t(pFrame->height - 1 - y) * nLineWidth;
        auto Row = [pFrame, y](int nPlane) { return pFrame->data[nPlane] + std::ptrdiff_t(y) * pFrame->linesize[nPlane]; };
        if (pFrame->format == AV_PIX_FMT_BGR0)
            pixels::BgrRowToBgr0(pSrc, Row(0), pFrame->width);
        else
            pixels::BgrRowToPlanes(pSrc, Row(0), Row(1), Row(2), pFrame->width);
    }
}

struct PacketFree {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
using PacketPtr = std::unique_ptr<AVPacket, PacketFree>;
struct FrameFree {
    void operator()(AVFrame* p) const { av_frame_free(&p); }
};
using FramePtr = std::unique_ptr<AVFrame, FrameFree>;

} // namespace

// The encoder works on a thread of its own: the caller fills the next picture (and reads and
// filters the frame before it) while the codec works on the last. One filled picture waits at
// most; the samples come back to the caller's thread, so that whatever takes them (the file)
// is used from one thread only, and so does a failure, at the caller's next call. Where no
// thread can be started, or the process has one processor to use, the codec works in the
// caller's calls instead.
struct PictureEncoder::Impl {
    ContextPtr pContext;
    // The encoder's pictures come back here when it lets them go, so that a long run takes the
    // same few blocks over and over instead of a new one per frame, which the heap would scatter.
    AVBufferPool* pPool = nullptr;
    // The pictures' form, for the caller's thread: the codec's context is the encoding thread's.
    AVPixelFormat pixelFormat = AV_PIX_FMT_NONE;
    int nWidth = 0;
    int nHeight = 0;
    std::size_t nLineWidth = 0;
    std::int64_t nPts = 0;
    bool bFlushed = false;
    // Ut Video: the slices of each plane, to see that every sample holds its planes whole.
    int nUtSlices = 0;
    std::int64_t nMade = 0;  // samples the codec has given

    std::mutex mutex;
    std::condition_variable changed;
    FramePtr pWaiting;               // the next picture for the codec
    bool bFinish = false;            // no more pictures: the codec gives what it holds
    bool bStop = false;              // the caller gives up: the thread ends now
    bool bDone = false;              // the thread has ended
    std::deque<PacketPtr> samples;   // made, not yet taken by the caller
    std::string strFailure;          // why the thread ended early
    std::thread worker;              // none on one processor: the caller's thread encodes

    ~Impl()
    {
        if (worker.joinable()) {
            {
                std::lock_guard<std::mutex> lock(mutex);
                bStop = true;
            }
            changed.notify_all();
            worker.join();
        }
        pWaiting.reset();
        samples.clear();
        pContext.reset();
        av_buffer_pool_uninit(&pPool);
    }

    void Run();
    // Sends one picture (null: the end) and keeps every sample the codec gives back.
    bool Feed(AVFrame* pFrame);
    // Ends the thread with a reason for the caller.
    void Fail(const char* pszReason)
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (strFailure.empty())
            strFailure = pszReason;
    }
    // Hands the samples made so far to fnSink on the caller's thread; false when the thread
    // failed (its reason then set here) or the sink refused one.
    bool Deliver(const SampleSink& fnSink);
};

void PictureEncoder::Impl::Run()
{
    for (;;) {
        FramePtr pFrame;
        bool bEnd = false;
        {
            std::unique_lock<std::mutex> lock(mutex);
            changed.wait(lock, [this] { return bStop || pWaiting || bFinish; });
            if (bStop)
                break;
            if (pWaiting)
                pFrame = std::move(pWaiting);
            else
                bEnd = true;
        }
        changed.notify_all();
        if (!Feed(bEnd ? nullptr : pFrame.get()) || bEnd)
            break;
    }
    {
        std::lock_guard<std::mutex> lock(mutex);
        bDone = true;
    }
    changed.notify_all();
}

bool PictureEncoder::Impl::Feed(AVFrame* pFrame)
{
    try {
        if (const int nSent = avcodec_send_frame(pContext.get(), pFrame); nSent < 0) {
            Fail(nSent == AVERROR(ENOMEM) ? kNoMemoryToEncode
                 : pFrame                 ? "the encoder refused a frame"
                                          : "the encoder cannot be finished");
            return false;
        }
        for (;;) {
            PacketPtr pPacket(av_packet_alloc());
            if (!pPacket) {
                Fail(kNoMemoryToEncode);
                return false;
            }
            const int nResult = avcodec_receive_packet(pContext.get(), pPacket.get());
            if (nResult == AVERROR(EAGAIN) || nResult == AVERROR_EOF)
                return true;
            if (nResult < 0) {
                Fail(nResult == AVERROR(ENOMEM) ? kNoMemoryToEncode : "the encoder failed on a frame");
                return false;
            }
            ++nMade;
            if (nUtSlices > 0 && !UtVideoSampleIsWhole(pPacket->data, std::size_t(pPacket->size), nUtSlices)) {
                const std::string strReason = "the Ut Video encoder cannot hold frame " + std::to_string(nMade) +
                                              " losslessly: it is too close to noise for the room the codec gives "
                                              "a frame (FFV1 or raw holds it)";
                Fail(strReason.c_str());
                return false;
            }
            std::lock_guard<std::mutex> lock(mutex);
            samples.push_back(std::move(pPacket));
        }
    } catch (const std::bad_alloc&) {
        Fail(kNoMemoryToEncode);
        return false;
    }
}

bool PictureEncoder::Impl::Deliver(const SampleSink& fnSink)
{
    for (;;) {
        PacketPtr pPacket;
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (samples.empty()) {
                if (!strFailure.empty()) {
                    SetFailure(strFailure);
                    return false;
                }
                return true;
            }
            pPacket = std::move(samples.front());
            samples.pop_front();
        }
        const bool bKey = (pPacket->flags & AV_PKT_FLAG_KEY) != 0;
        if (pPacket->size < 0 || !fnSink(pPacket->data, DWORD(pPacket->size), bKey))
            return false;
    }
}

bool PictureEncoder::Offers(DWORD fccHandler) { return FindEncoding(fccHandler) != nullptr; }

int Ffv1Slices(int nWidth, int nHeight) { return SlicesFor(*FindCodecByHandler(comptypeFFV1), nWidth, nHeight); }

std::uint64_t PictureEncoder::LeastMemory(DWORD fccHandler, LONG nWidth, LONG nHeight)
{
    const SCodecInfo* pCodec = FindEncoding(fccHandler);
    if (!pCodec || nWidth <= 0 || nHeight <= 0)
        return 0;
    BITMAPINFOHEADER bih{};
    bih.biWidth = nWidth;
    bih.biHeight = nHeight;
    const bool bSlices = pCodec->threading == EncoderThreading::kSlices;
    // Its buffer, one thread, and the few pictures on their way through it.
    return SharedBytes(*pCodec, bih) + ThreadReserve() +
           (bSlices ? kSliceThreadBytesPerPixel : kFrameThreadBytesPerPixel) * Pixels(bih) + 3 * 4 * Pixels(bih);
}

std::unique_ptr<PictureEncoder> PictureEncoder::Open(DWORD fccHandler, const BITMAPINFOHEADER& bih)
{
    const SCodecInfo* pCodec = FindEncoding(fccHandler);
    if (!pCodec) {
        SetFailure("the codec '" + FourccText(fccHandler) + "' has no encoder here");
        return nullptr;
    }
    QuietLibraryLog();
    const std::string strName = pCodec->pszTitle;
    if (bih.biCompression != BI_RGB || bih.biBitCount != 24 || bih.biWidth <= 0 || bih.biHeight <= 0) {
        SetFailure("the " + strName + " encoder takes 24-bit uncompressed frames");
        return nullptr;
    }
    auto pImpl = std::make_unique<Impl>();
    const std::string strFrames = "frames of " + std::to_string(bih.biWidth) + " x " + std::to_string(bih.biHeight);
    // A buffer the codec will ask for at the first frame, and fail without: said now, at the set-up.
    if (const std::uint64_t nShared = SharedBytes(*pCodec, bih);
        nShared > 0 && machine::ReadMemoryHeadroom().Least() < nShared) {
        SetFailure("there is not enough memory for the " + strName + " encoder: " + strFrames +
                   " need a buffer of " + std::to_string((nShared + (1 << 20) - 1) >> 20) + " MiB for each sample");
        return nullptr;
    }
    bool bNoRoom = false;
    pImpl->pContext = OpenBestContext(*pCodec, bih, &bNoRoom);
    if (pImpl->pContext) {
        const int nPictureBytes = av_image_get_buffer_size(PixelFormatOf(pCodec->layout), int(bih.biWidth), int(bih.biHeight), kAlign);
        if (nPictureBytes > 0)
            pImpl->pPool = av_buffer_pool_init(std::size_t(nPictureBytes), nullptr);
        bNoRoom = bNoRoom || !pImpl->pPool;
    }
    if (!pImpl->pContext || !pImpl->pPool) {
        SetFailure(bNoRoom ? "there is not enough memory to set up the " + strName + " encoder for " + strFrames
                           : "the " + strName + " encoder cannot be set up for " + strFrames);
        return nullptr;
    }
    pImpl->pixelFormat = PixelFormatOf(pCodec->layout);
    pImpl->nUtSlices = pImpl->pContext->codec_id == AV_CODEC_ID_UTVIDEO ? UtVideoSlices(*pImpl->pContext) : 0;
    pImpl->nWidth = int(bih.biWidth);
    pImpl->nHeight = int(bih.biHeight);
    pImpl->nLineWidth = (std::size_t(bih.biWidth) * 3 + 3) / 4 * 4;
    try {
        // On one processor a thread of its own would only take turns with the caller's.
        if (machine::UsableProcessors() > 1)
            pImpl->worker = StartThread([pRun = pImpl.get()] { pRun->Run(); });
    } catch (const std::system_error&) {
        // No thread to be had: Encode and Flush feed the codec themselves.
    }
    const AVCodecContext& context = *pImpl->pContext;

    std::unique_ptr<PictureEncoder> pEncoder(new PictureEncoder(std::move(pImpl)));
    const std::size_t nExtra = context.extradata ? std::size_t(context.extradata_size) : 0;
    BITMAPINFOHEADER out{};
    out.biSize = DWORD(sizeof(out) + nExtra);
    out.biWidth = bih.biWidth;
    out.biHeight = bih.biHeight;
    out.biPlanes = 1;
    out.biBitCount = 24;
    out.biCompression = fccHandler;
    out.biSizeImage = DWORD(std::uint64_t(bih.biWidth) * std::uint64_t(bih.biHeight) * 3);
    pEncoder->m_format.resize(sizeof(out) + nExtra);
    std::memcpy(pEncoder->m_format.data(), &out, sizeof(out));
    if (nExtra)
        std::memcpy(pEncoder->m_format.data() + sizeof(out), context.extradata, nExtra);
    return pEncoder;
}

PictureEncoder::PictureEncoder(std::unique_ptr<Impl> pImpl) : m_pImpl(std::move(pImpl)) {}

PictureEncoder::~PictureEncoder() = default;

bool PictureEncoder::Encode(const BYTE* pBits, const SampleSink& fnSink)
{
    Impl& impl = *m_pImpl;
    if (impl.bFlushed || !impl.Deliver(fnSink))
        return false;
    // A picture of the pool's: the ones the codec still holds stay with it.
    FramePtr pFrame(av_frame_alloc());
    if (pFrame) {
        pFrame->format = impl.pixelFormat;
        pFrame->width = impl.nWidth;
        pFrame->height = impl.nHeight;
        pFrame->buf[0] = av_buffer_pool_get(impl.pPool);
    }
    if (!pFrame || !pFrame->buf[0] ||
        av_image_fill_arrays(pFrame->data, pFrame->linesize, pFrame->buf[0]->data, impl.pixelFormat, impl.nWidth,
                             impl.nHeight, kAlign) < 0) {
        SetFailure(kNoMemoryToEncode);
        return false;
    }
    FillPicture(pFrame.get(), pBits, impl.nLineWidth);
    pFrame->pts = impl.nPts++;
    if (!impl.worker.joinable()) {
        // The samples before a failure still go out, then the reason, as from the thread.
        const bool bFed = impl.Feed(pFrame.get());
        return impl.Deliver(fnSink) && bFed;
    }
    std::unique_lock<std::mutex> lock(impl.mutex);
    impl.changed.wait(lock, [&impl] { return !impl.pWaiting || impl.bDone; });
    if (impl.bDone) {
        // The thread ended on a failure: the samples before it still go out, then the reason.
        lock.unlock();
        impl.Deliver(fnSink);
        return false;
    }
    impl.pWaiting = std::move(pFrame);
    lock.unlock();
    impl.changed.notify_all();
    return true;
}

bool PictureEncoder::Flush(const SampleSink& fnSink)
{
    Impl& impl = *m_pImpl;
    if (impl.bFlushed)
        return true;
    impl.bFlushed = true;
    if (!impl.worker.joinable()) {
        const bool bFed = impl.Feed(nullptr);
        return impl.Deliver(fnSink) && bFed;
    }
    {
        std::unique_lock<std::mutex> lock(impl.mutex);
        impl.bFinish = true;
        impl.changed.notify_all();
        impl.changed.wait(lock, [&impl] { return impl.bDone; });
    }
    impl.worker.join();
    return impl.Deliver(fnSink);
}

} // namespace avifile
