// One libavcodec decoder for a video stream's format.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "codecs/ffmpeg.h"
#include "codecs/videoformat.h"

namespace avifile {

class CodecDecoder {
public:
    // Null when libavcodec has no decoder for the id or will not open it for this format.
    // nThreads 0 leaves the count to libavcodec, over the processors the process may use; frame
    // and slice threading are both allowed. Where the threads cannot be started the decoder
    // opens with none. headers stand in for the codec data when the format has none (see
    // StreamHeaders).
    static std::unique_ptr<CodecDecoder> Open(AVCodecID id, const VideoFormat& format, int nThreads,
                                              const std::vector<std::uint8_t>& headers = {});
    ~CodecDecoder();
    CodecDecoder(const CodecDecoder&) = delete;
    CodecDecoder& operator=(const CodecDecoder&) = delete;

    // The buffer of the next coded sample, nSize bytes (padded as libavcodec wants), for the
    // sample to be read into; null when it cannot be had. Buffers the decoder has let go are used
    // again, so that reading a sample does not fault fresh pages in.
    std::uint8_t* PacketBuffer(std::size_t nSize);
    // Hands the sample in PacketBuffer to the decoder, which keeps the buffer without copying.
    // bKey marks a key frame, as the index gives it (some decoders read a sample without the
    // mark as a difference to the picture before: PNG outside its MPNG tag). The colour table,
    // when given, goes along as the palette. Returns libavcodec's result: 0, AVERROR(EAGAIN),
    // AVERROR_EOF or an error.
    int Send(std::int64_t nPts, bool bKey, const std::uint32_t* pPalette);
    // No more samples: the pictures still inside come out.
    int Drain();
    // Takes the next decoded picture into Picture(); libavcodec's result as for Send.
    int Receive();
    const AVFrame* Picture() const { return m_pFrame; }
    // Lets the picture's buffer go back to the decoder's pool, so the next picture reuses it.
    void ReleasePicture();
    // Forgets every picture in flight, ready for a new start at a key frame.
    void Flush();

    // The codec may put pictures out in another order than it takes them in (B-frames).
    bool Reorders() const { return m_bReorders; }
    // Every picture of the codec is a key frame.
    bool IntraOnly() const { return m_bIntraOnly; }

private:
    CodecDecoder() = default;
    static std::unique_ptr<CodecDecoder> OpenWithThreads(AVCodecID id, const VideoFormat& format, int nThreads,
                                                         const std::vector<std::uint8_t>& headers);

    AVCodecContext* m_pContext = nullptr;
    AVPacket* m_pPacket = nullptr;
    AVFrame* m_pFrame = nullptr;
    // Buffers of m_nPoolSize bytes for the samples that fit; a larger sample makes a pool of
    // larger buffers, up to a limit beyond which each sample gets a buffer of its own.
    AVBufferPool* m_pPool = nullptr;
    std::size_t m_nPoolSize = 0;
    bool m_bReorders = false;
    bool m_bIntraOnly = false;
};

// The headers a stream without codec data in its format carries in its samples (MPEG-4's VOL,
// H.264's parameter sets), found as FFmpeg's AVI reader finds them for its decoder: libavcodec's
// extract_extradata filter run over the samples from the first, until one holds them. A decoder
// may read the whole stream differently with them (MPEG-4 tagged XVID takes Xvid's IDCT when no
// encoder's name comes before its first picture).
class StreamHeaders {
public:
    // Nothing to find for a codec the filter does not know.
    explicit StreamHeaders(AVCodecID id);
    ~StreamHeaders();
    StreamHeaders(const StreamHeaders&) = delete;
    StreamHeaders& operator=(const StreamHeaders&) = delete;

    // Whether the codec's samples may carry headers.
    bool Wanted() const { return m_pFilter != nullptr; }
    // A buffer of nSize bytes (padded as libavcodec wants) for the next sample; null without one.
    std::uint8_t* SampleBuffer(std::size_t nSize);
    // Looks for headers in the sample in SampleBuffer; true once they are found.
    bool Look();
    const std::vector<std::uint8_t>& Found() const { return m_found; }

private:
    AVBSFContext* m_pFilter = nullptr;
    AVPacket* m_pPacket = nullptr;
    std::vector<std::uint8_t> m_found;
};

// Number of decoding threads for decoders opened from now on (0: from the processors the process may
// use). Tools that want a deterministic single thread (the fuzz target) set 1.
void SetDecodeThreads(int nThreads);
// Silences libav*'s own log, unless a program asked for it first (SetLibraryLog): the program
// keeps none (a damaged frame shows as a failed frame). Called before anything of the libraries
// opens, an encoder as much as a decoder.
void QuietLibraryLog();
int DecodeThreads();

} // namespace avifile
