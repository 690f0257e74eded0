#include "platform/avifile/codecencoder.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>

#include "platform/avifile/failure.h"
#include "platform/avifile/ffmpeg.h"
#include "platform/avifile/vfw.h"
#include "platform/win32/cpustatus.h"

namespace avifile {
namespace {

// Slice counts FFV1 accepts, most first. Slices are what its threads share out, so the count is
// fixed rather than taken from the processors: the same video gives the same bytes anywhere.
constexpr int kFfv1Slices[] = {16, 12, 9, 6, 4};
// FFV1's version 3 holds slices and their checksums; version 1 is for pictures too small to cut.
constexpr int kFfv1SlicedLevel = 3;
constexpr int kFfv1PlainLevel = 1;
// The stream header's time base; the encoders need one, the samples do not depend on it.
constexpr AVRational kTimeBase = {1, 25};
// Row alignment of the encoder's pictures, enough for its vector code.
constexpr int kAlign = 64;
// Below this a block is cleared by hand: handing pages back costs a system call.
constexpr std::size_t kClearedByKernel = std::size_t(1) << 20;

struct CodecChoice {
    DWORD fccHandler;
    AVCodecID id;
    AVPixelFormat pixelFormat;
    const char* pszName;
};
const CodecChoice kCodecs[] = {
    {comptypeFFV1, AV_CODEC_ID_FFV1, AV_PIX_FMT_BGR0, "FFV1"},
    {comptypeULRG, AV_CODEC_ID_UTVIDEO, AV_PIX_FMT_GBRP, "Ut Video"},
};

const CodecChoice* FindCodec(DWORD fccHandler)
{
    for (const CodecChoice& codec : kCodecs) {
        if (codec.fccHandler == fccHandler)
            return &codec;
    }
    return nullptr;
}

int EncoderThreads() { return int(win32::UsableProcessors()); }

struct ContextFree {
    void operator()(AVCodecContext* p) const { avcodec_free_context(&p); }
};
using ContextPtr = std::unique_ptr<AVCodecContext, ContextFree>;

// nSlices 0: FFV1 without slices, or any other codec.
ContextPtr OpenContext(const CodecChoice& codec, const BITMAPINFOHEADER& bih, int nSlices)
{
    const AVCodec* pCodec = avcodec_find_encoder(codec.id);
    if (!pCodec)
        return nullptr;
    ContextPtr pContext(avcodec_alloc_context3(pCodec));
    if (!pContext)
        return nullptr;
    pContext->width = int(bih.biWidth);
    pContext->height = int(bih.biHeight);
    pContext->pix_fmt = codec.pixelFormat;
    pContext->time_base = kTimeBase;
    pContext->codec_tag = codec.fccHandler;
    pContext->thread_count = EncoderThreads();
    if (codec.id == AV_CODEC_ID_FFV1) {
        pContext->level = nSlices ? kFfv1SlicedLevel : kFfv1PlainLevel;
        pContext->slices = nSlices;
        pContext->thread_type = FF_THREAD_SLICE;
    } else {
        pContext->thread_type = FF_THREAD_FRAME;
    }
    if (avcodec_open2(pContext.get(), pCodec, nullptr) < 0)
        return nullptr;
    return pContext;
}

ContextPtr OpenBestContext(const CodecChoice& codec, const BITMAPINFOHEADER& bih)
{
    if (codec.id == AV_CODEC_ID_FFV1) {
        for (int nSlices : kFfv1Slices) {
            if (ContextPtr p = OpenContext(codec, bih, nSlices))
                return p;
        }
    }
    return OpenContext(codec, bih, 0);
}

// Bottom-up BGR rows into the encoder's top-down picture.
void FillPicture(AVFrame* pFrame, const BYTE* pBits, std::size_t nLineWidth)
{
    const int nWidth = pFrame->width;
    for (int y = 0; y < pFrame->height; ++y) {
        const BYTE* pSrc = pBits + std::size_t(pFrame->height - 1 - y) * nLineWidth;
        if (pFrame->format == AV_PIX_FMT_BGR0) {
            BYTE* pDst = pFrame->data[0] + std::ptrdiff_t(y) * pFrame->linesize[0];
            for (int x = 0; x < nWidth; ++x) {
                pDst[4 * x] = pSrc[3 * x];
                pDst[4 * x + 1] = pSrc[3 * x + 1];
                pDst[4 * x + 2] = pSrc[3 * x + 2];
                pDst[4 * x + 3] = 0;
            }
        } else {
            BYTE* pG = pFrame->data[0] + std::ptrdiff_t(y) * pFrame->linesize[0];
            BYTE* pB = pFrame->data[1] + std::ptrdiff_t(y) * pFrame->linesize[1];
            BYTE* pR = pFrame->data[2] + std::ptrdiff_t(y) * pFrame->linesize[2];
            for (int x = 0; x < nWidth; ++x) {
                pB[x] = pSrc[3 * x];
                pG[x] = pSrc[3 * x + 1];
                pR[x] = pSrc[3 * x + 2];
            }
        }
    }
}

} // namespace

struct PictureEncoder::Impl {
    ContextPtr pContext;
    // The encoder's pictures come back here when it lets them go, so that a long run takes the
    // same few blocks over and over instead of a new one per frame, which the heap would scatter.
    AVBufferPool* pPool = nullptr;
    int nPictureBytes = 0;
    AVFrame* pFrame = nullptr;
    AVPacket* pPacket = nullptr;
    std::size_t nLineWidth = 0;
    std::int64_t nPts = 0;
    bool bFlushed = false;

    ~Impl()
    {
        av_frame_free(&pFrame);
        av_packet_free(&pPacket);
        pContext.reset();
        av_buffer_pool_uninit(&pPool);
    }
};

bool PictureEncoder::Offers(DWORD fccHandler) { return FindCodec(fccHandler) != nullptr; }

std::unique_ptr<PictureEncoder> PictureEncoder::Open(DWORD fccHandler, const BITMAPINFOHEADER& bih)
{
    const CodecChoice* pCodec = FindCodec(fccHandler);
    if (!pCodec) {
        SetFailure("the codec '" + FourccText(fccHandler) + "' has no encoder here");
        return nullptr;
    }
    const std::string strName = pCodec->pszName;
    if (bih.biCompression != BI_RGB || bih.biBitCount != 24 || bih.biWidth <= 0 || bih.biHeight <= 0) {
        SetFailure("the " + strName + " encoder takes 24-bit uncompressed frames");
        return nullptr;
    }
    auto pImpl = std::make_unique<Impl>();
    pImpl->pContext = OpenBestContext(*pCodec, bih);
    pImpl->pFrame = av_frame_alloc();
    pImpl->pPacket = av_packet_alloc();
    if (pImpl->pContext) {
        pImpl->nPictureBytes = av_image_get_buffer_size(pCodec->pixelFormat, int(bih.biWidth), int(bih.biHeight), kAlign);
        if (pImpl->nPictureBytes > 0)
            pImpl->pPool = av_buffer_pool_init(std::size_t(pImpl->nPictureBytes), nullptr);
    }
    if (!pImpl->pContext || !pImpl->pFrame || !pImpl->pPacket || !pImpl->pPool) {
        SetFailure("the " + strName + " encoder cannot be set up for frames of " + std::to_string(bih.biWidth) + " x " +
                   std::to_string(bih.biHeight));
        return nullptr;
    }
    pImpl->nLineWidth = (std::size_t(bih.biWidth) * 3 + 3) / 4 * 4;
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
    if (impl.bFlushed)
        return false;
    AVFrame* pFrame = impl.pFrame;
    // The picture is filled again once the encoder has let it go; one that a frame thread still
    // works on stays with it, and the next frame gets a new one.
    if (!pFrame->buf[0] || !av_frame_is_writable(pFrame)) {
        av_frame_unref(pFrame);
        pFrame->format = impl.pContext->pix_fmt;
        pFrame->width = impl.pContext->width;
        pFrame->height = impl.pContext->height;
        pFrame->buf[0] = av_buffer_pool_get(impl.pPool);
        if (!pFrame->buf[0] || av_image_fill_arrays(pFrame->data, pFrame->linesize, pFrame->buf[0]->data,
                                                    impl.pContext->pix_fmt, pFrame->width, pFrame->height,
                                                    kAlign) < 0) {
            av_frame_unref(pFrame);
            SetFailure("there is not enough memory to encode a frame");
            return false;
        }
    }
    FillPicture(pFrame, pBits, impl.nLineWidth);
    pFrame->pts = impl.nPts++;
    const int nSent = avcodec_send_frame(impl.pContext.get(), pFrame);
    if (nSent < 0) {
        SetFailure("the encoder refused a frame");
        return false;
    }
    return Drain(fnSink);
}

bool PictureEncoder::Flush(const SampleSink& fnSink)
{
    Impl& impl = *m_pImpl;
    if (impl.bFlushed)
        return true;
    impl.bFlushed = true;
    if (avcodec_send_frame(impl.pContext.get(), nullptr) < 0) {
        SetFailure("the encoder cannot be finished");
        return false;
    }
    return Drain(fnSink);
}

bool PictureEncoder::Drain(const SampleSink& fnSink)
{
    Impl& impl = *m_pImpl;
    for (;;) {
        const int nResult = avcodec_receive_packet(impl.pContext.get(), impl.pPacket);
        if (nResult == AVERROR(EAGAIN) || nResult == AVERROR_EOF)
            return true;
        if (nResult < 0) {
            SetFailure("the encoder failed on a frame");
            return false;
        }
        const bool bKey = (impl.pPacket->flags & AV_PKT_FLAG_KEY) != 0;
        const bool bOk = impl.pPacket->size >= 0 && fnSink(impl.pPacket->data, DWORD(impl.pPacket->size), bKey);
        av_packet_unref(impl.pPacket);
        if (!bOk)
            return false;
    }
}

void ClearBlock(void* p, std::size_t n)
{
    const auto nPage = std::uintptr_t(::sysconf(_SC_PAGESIZE));
    const auto nStart = std::uintptr_t(p);
    const std::uintptr_t nFirst = (nStart + nPage - 1) / nPage * nPage;
    const std::uintptr_t nLast = (nStart + n) / nPage * nPage;
    if (n >= kClearedByKernel && nLast > nFirst &&
        ::madvise(reinterpret_cast<void*>(nFirst), nLast - nFirst, MADV_DONTNEED) == 0) {
        std::memset(p, 0, nFirst - nStart);
        std::memset(reinterpret_cast<void*>(nLast), 0, nStart + n - nLast);
        return;
    }
    std::memset(p, 0, n);
}

} // namespace avifile

// libavcodec's encoders take the buffer they write a sample into from av_fast_mallocz, sized for
// the worst case: FFV1 asks for 148 bytes a pixel (307 MB at 1080p) to write the few megabytes
// of one frame. The library clears the new block with memset, which makes every page of it
// resident for as long as the encoder lives. This definition takes the library's place in the
// process with the library's contract (a block from av_malloc, kept while large enough, cleared
// when new, the old one freed with av_free) but clears with ClearBlock, so that a block costs
// only the pages that are written. (libavcodec calls it across the library boundary, so the
// program's definition is the one it finds.)
extern "C" void av_fast_mallocz(void* ptr, unsigned int* size, std::size_t min_size)
{
    void* pBlock = nullptr;
    std::memcpy(&pBlock, ptr, sizeof(pBlock));
    if (min_size <= *size && (pBlock || min_size == 0))
        return;
    // Some room over the size asked, as the library leaves, so that a block growing by little
    // steps is not made again each time.
    const std::size_t nSize = std::max(min_size + min_size / 16 + 32, min_size);
    av_freep(ptr);
    pBlock = nSize <= UINT_MAX ? av_malloc(nSize) : nullptr;
    if (pBlock)
        avifile::ClearBlock(pBlock, nSize);
    std::memcpy(ptr, &pBlock, sizeof(pBlock));
    *size = pBlock ? unsigned(nSize) : 0;
}
