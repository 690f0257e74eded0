#include "codecs/decoder.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "codecs/librarylog.h"
#include "codecs/readlimits.h"
#include "system/cpustatus.h"
#include "system/failure.h"

namespace avifile {
namespace {

std::atomic<int> g_nDecodeThreads{0};

// Samples up to this size are read into buffers that come back from the decoder to be used again;
// the pool's buffers grow in steps of kPoolStep.
constexpr std::size_t kPooledPacketMax = std::size_t(16) << 20;
constexpr std::size_t kPoolStep = std::size_t(64) << 10;

// A decoded picture may be larger than the format says (codecs pad, some writers put a wrong size
// in the header), but not wildly: what a file declares bounds what its decoder may allocate,
// beyond a floor that any real picture of 4K or below stays under.
constexpr std::int64_t kPictureSlack = 4;
constexpr std::int64_t kPixelFloor = std::int64_t(4096) * 4096;
constexpr std::int64_t kMaxPixels = std::int64_t(kMaxFrameDimension) * kMaxFrameDimension;

std::int64_t PixelLimit(const VideoFormat& format)
{
    const std::int64_t nDeclared = std::int64_t(format.nWidth) * format.nHeight * kPictureSlack;
    return std::min(kMaxPixels, std::max(kPixelFloor, nDeclared));
}

bool SetCodecData(AVCodecContext* pContext, FileSpan data)
{
    if (data.Empty())
        return true;
    if (data.Size() > std::uint64_t(INT32_MAX - AV_INPUT_BUFFER_PADDING_SIZE))
        return false;
    const int nSize = int(data.Size());
    pContext->extradata = static_cast<std::uint8_t*>(av_mallocz(std::size_t(nSize) + AV_INPUT_BUFFER_PADDING_SIZE));
    if (!pContext->extradata)
        return false;
    data.Copy(data.Begin(), pContext->extradata, std::size_t(nSize));
    pContext->extradata_size = nSize;
    return true;
}

bool SetCodecData(AVCodecContext* pContext, const std::vector<std::uint8_t>& data)
{
    if (data.empty())
        return true;
    if (data.size() > std::size_t(INT32_MAX - AV_INPUT_BUFFER_PADDING_SIZE))
        return false;
    pContext->extradata = static_cast<std::uint8_t*>(av_mallocz(data.size() + AV_INPUT_BUFFER_PADDING_SIZE));
    if (!pContext->extradata)
        return false;
    std::memcpy(pContext->extradata, data.data(), data.size());
    pContext->extradata_size = int(data.size());
    return true;
}

// Every picture of an intra-only codec starts black. Such a codec's frames are made by several
// decoders side by side, each taking whichever frame comes next; a picture buffer comes from the
// decoder's pool holding whatever that decoder made before, and a damaged frame that the codec
// fills only in part would show those leftovers, different on every read. Black is the same
// whichever decoder took the frame.
int GetBlackBuffer(AVCodecContext* pContext, AVFrame* pFrame, int nFlags)
{
    const int nResult = avcodec_default_get_buffer2(pContext, pFrame, nFlags);
    if (nResult < 0)
        return nResult;
    const auto format = AVPixelFormat(pFrame->format);
    ptrdiff_t anLines[4] = {pFrame->linesize[0], pFrame->linesize[1], pFrame->linesize[2], pFrame->linesize[3]};
    const AVColorRange range = pContext->color_range == AVCOL_RANGE_JPEG ? AVCOL_RANGE_JPEG : AVCOL_RANGE_MPEG;
    if (av_image_fill_black(pFrame->data, anLines, format, range, pFrame->width, pFrame->height) >= 0)
        return 0;
    // Formats without a black of their own (palettes): zero bytes, as deterministic.
    std::size_t anSizes[4] = {0, 0, 0, 0};
    if (av_image_fill_plane_sizes(anSizes, format, pFrame->height, anLines) >= 0) {
        for (int i = 0; i < 4; ++i) {
            if (pFrame->data[i] && anSizes[i] > 0)
                std::memset(pFrame->data[i], 0, anSizes[i]);
        }
    }
    return 0;
}

// libavcodec's result, with the reason set when it is a want of memory.
int NotedForMemory(int nResult)
{
    if (nResult == AVERROR(ENOMEM))
        SetNoMemory();
    return nResult;
}

} // namespace

void QuietLibraryLog()
{
    // libavcodec's complaints about damaged frames would only clutter the terminal of mendo-batch,
    // unless the program was asked for them before.
    SetLibraryLog(LibraryLog::Quiet, nullptr);
}

void SetDecodeThreads(int nThreads) { g_nDecodeThreads = nThreads < 0 ? 0 : nThreads; }
int DecodeThreads() { return g_nDecodeThreads; }

void CodecDecoder::ReleasePicture() { av_frame_unref(m_pFrame); }

std::unique_ptr<CodecDecoder> CodecDecoder::Open(AVCodecID id, const VideoFormat& format, int nThreads,
                                                 const std::vector<std::uint8_t>& headers)
{
    QuietLibraryLog();
    if (std::unique_ptr<CodecDecoder> pDecoder = OpenWithThreads(id, format, nThreads, headers))
        return pDecoder;
    // libavcodec starts the codec's threads as it opens it, and fails when the system refuses one
    // (a process limit, a memory cap): the codec then decodes on the caller's thread alone.
    if (nThreads == 1)
        return nullptr;
    const bool bNoMemory = FailedForMemory();
    std::unique_ptr<CodecDecoder> pDecoder = OpenWithThreads(id, format, 1, headers);
    if (pDecoder && bNoMemory)
        ClearFailure();
    return pDecoder;
}

std::unique_ptr<CodecDecoder> CodecDecoder::OpenWithThreads(AVCodecID id, const VideoFormat& format, int nThreads,
                                                            const std::vector<std::uint8_t>& headers)
{
    const AVCodec* pCodec = avcodec_find_decoder(id);
    if (!pCodec)
        return nullptr;
    std::unique_ptr<CodecDecoder> pDecoder(new CodecDecoder);
    pDecoder->m_pContext = avcodec_alloc_context3(pCodec);
    pDecoder->m_pPacket = av_packet_alloc();
    pDecoder->m_pFrame = av_frame_alloc();
    AVCodecContext* pContext = pDecoder->m_pContext;
    if (!pContext || !pDecoder->m_pPacket || !pDecoder->m_pFrame) {
        SetNoMemory();
        return nullptr;
    }
    pContext->codec_tag = format.header.biCompression;
    pContext->width = format.nWidth;
    pContext->height = format.nHeight;
    pContext->bits_per_coded_sample = format.header.biBitCount;
    pContext->max_pixels = PixelLimit(format);
    if (nThreads <= 0) {
        // libavcodec's own choice (a thread per processor and one more to keep them fed, within
        // its bounds) counts the processors through av_cpu_count, which sees the affinity mask but
        // neither a control group's quota nor a limit the user set: it is given the processors
        // the process may use.
        av_cpu_force_count(int(machine::UsableProcessors()));
    }
    pContext->thread_count = std::max(nThreads, 0);
    pContext->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
    const AVCodecDescriptor* pDescriptor = avcodec_descriptor_get(id);
    if (pDescriptor && (pDescriptor->props & AV_CODEC_PROP_INTRA_ONLY))
        pContext->get_buffer2 = GetBlackBuffer;
#if FF_API_THREAD_SAFE_CALLBACKS
    // GetBlackBuffer may run on any of the codec's threads; libavcodec before 60 asks to be told
    // so, and otherwise warns once for every frame thread it starts.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    pContext->thread_safe_callbacks = 1;
#pragma GCC diagnostic pop
#endif
    const bool bCodecData = format.codecData.Empty() ? SetCodecData(pContext, headers) : SetCodecData(pContext, format.codecData);
    if (!bCodecData || NotedForMemory(avcodec_open2(pContext, pCodec, nullptr)) < 0)
        return nullptr;
    pDecoder->m_bReorders = pDescriptor && (pDescriptor->props & AV_CODEC_PROP_REORDER);
    pDecoder->m_bIntraOnly = pDescriptor && (pDescriptor->props & AV_CODEC_PROP_INTRA_ONLY);
    return pDecoder;
}

CodecDecoder::~CodecDecoder()
{
    av_frame_free(&m_pFrame);
    av_packet_free(&m_pPacket);
    avcodec_free_context(&m_pContext);
    // The pool goes once the last of its buffers is back, which the decoder's end has seen to.
    av_buffer_pool_uninit(&m_pPool);
}

std::uint8_t* CodecDecoder::PacketBuffer(std::size_t nSize)
{
    av_packet_unref(m_pPacket);
    if (nSize > std::size_t(INT32_MAX - AV_INPUT_BUFFER_PADDING_SIZE))
        return nullptr;
    const std::size_t nPadded = nSize + AV_INPUT_BUFFER_PADDING_SIZE;
    if (nPadded > m_nPoolSize && nPadded <= kPooledPacketMax) {
        // Buffers still with the decoder go when it lets them go; new ones have room to spare.
        av_buffer_pool_uninit(&m_pPool);
        m_nPoolSize = std::min(kPooledPacketMax, (nPadded + nPadded / 4 + kPoolStep - 1) / kPoolStep * kPoolStep);
        m_pPool = av_buffer_pool_init(m_nPoolSize, nullptr);
        if (!m_pPool)
            m_nPoolSize = 0;
    }
    if (m_pPool && nPadded <= m_nPoolSize) {
        m_pPacket->buf = av_buffer_pool_get(m_pPool);
        if (!m_pPacket->buf) {
            SetNoMemory();
            return nullptr;
        }
        m_pPacket->data = m_pPacket->buf->data;
        m_pPacket->size = int(nSize);
        std::memset(m_pPacket->data + nSize, 0, AV_INPUT_BUFFER_PADDING_SIZE);
        return m_pPacket->data;
    }
    if (av_new_packet(m_pPacket, int(nSize)) < 0) {
        SetNoMemory();
        return nullptr;
    }
    return m_pPacket->data;
}

int CodecDecoder::Drain() { return avcodec_send_packet(m_pContext, nullptr); }

int CodecDecoder::Send(std::int64_t nPts, bool bKey, const std::uint32_t* pPalette)
{
    if (!m_pPacket->data)
        return AVERROR_INVALIDDATA;
    // Reference-counted: libavcodec takes the buffer the sample was read into as it is.
    m_pPacket->pts = nPts;
    m_pPacket->dts = nPts;
    m_pPacket->flags = bKey ? AV_PKT_FLAG_KEY : 0;
    if (pPalette) {
        std::uint8_t* pSide = av_packet_new_side_data(m_pPacket, AV_PKT_DATA_PALETTE, AVPALETTE_SIZE);
        if (pSide)
            std::memcpy(pSide, pPalette, AVPALETTE_SIZE);
    }
    const int nResult = NotedForMemory(avcodec_send_packet(m_pContext, m_pPacket));
    av_packet_unref(m_pPacket);
    return nResult;
}

int CodecDecoder::Receive() { return NotedForMemory(avcodec_receive_frame(m_pContext, m_pFrame)); }

void CodecDecoder::Flush() { avcodec_flush_buffers(m_pContext); }

StreamHeaders::StreamHeaders(AVCodecID id)
{
    QuietLibraryLog();
    const AVBitStreamFilter* pKind = av_bsf_get_by_name("extract_extradata");
    bool bKnown = false;
    for (const AVCodecID* pId = pKind ? pKind->codec_ids : nullptr; pId && *pId != AV_CODEC_ID_NONE; ++pId)
        bKnown = bKnown || *pId == id;
    if (!bKnown || av_bsf_alloc(pKind, &m_pFilter) < 0)
        return;
    m_pFilter->par_in->codec_id = id;
    m_pPacket = av_packet_alloc();
    if (!m_pPacket || av_bsf_init(m_pFilter) < 0)
        av_bsf_free(&m_pFilter);
}

StreamHeaders::~StreamHeaders()
{
    av_packet_free(&m_pPacket);
    av_bsf_free(&m_pFilter);
}

std::uint8_t* StreamHeaders::SampleBuffer(std::size_t nSize)
{
    if (!m_pFilter || nSize > std::size_t(INT32_MAX - AV_INPUT_BUFFER_PADDING_SIZE))
        return nullptr;
    av_packet_unref(m_pPacket);
    return av_new_packet(m_pPacket, int(nSize)) == 0 ? m_pPacket->data : nullptr;
}

bool StreamHeaders::Look()
{
    if (!m_pFilter || !m_pPacket->data || av_bsf_send_packet(m_pFilter, m_pPacket) < 0)
        return false;
    while (m_found.empty() && av_bsf_receive_packet(m_pFilter, m_pPacket) == 0) {
        std::size_t nSize = 0;
        const std::uint8_t* pData = av_packet_get_side_data(m_pPacket, AV_PKT_DATA_NEW_EXTRADATA, &nSize);
        if (pData && nSize > 0)
            m_found.assign(pData, pData + nSize);
        av_packet_unref(m_pPacket);
    }
    return !m_found.empty();
}

} // namespace avifile
