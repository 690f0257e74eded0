// The frame decoders behind PGETFRAME.
//
// A FrameProducer writes frame n of one stream into a DibFrame it is given; there is one kind per
// way frames are stored (uncompressed RGB, raw YUV, compressed). A GetFrame hands the frames out
// one at a time: either straight from one producer, or, for sequential reading, from a bounded
// read-ahead of producers working on threads of their own where the frames are independent
// (readahead.h); a codec whose frames depend on each other threads itself.
//
// Frame n of a stream is its sample n. A sample of size zero (a dropped frame) shows the frame
// before it again; dropped frames before the first stored one show black.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "codecs/dibframe.h"
#include "codecs/getframe.h"
#include "codecs/videoformat.h"
#include "container/openedavi.h"

namespace avifile {

class FrameProducer {
public:
    virtual ~FrameProducer() = default;
    // Writes frame lPos (0 <= lPos < the stream's sample count) into *pOut; false when it cannot
    // be decoded. One caller at a time.
    virtual bool Produce(LONG lPos, DibFrame* pOut) = 0;
};

// How a stream's producers may be used.
struct ProducerTraits {
    bool bIndependent = false;  // any frame can be made without the others (intra-only, raw)
    std::uint64_t nFrameBytes = 0;  // the size of one delivered frame's rows
};

// A producer for stream nStream, null when its frames cannot be decoded (not a video stream, a
// format outside the limits, a codec that libavcodec lacks). nThreads is for the codec's own
// threads (0: from the processors the process may use).
std::unique_ptr<FrameProducer> OpenProducer(const OpenedAviPtr& file, std::size_t nStream, int nThreads,
                                            ProducerTraits* pTraits);

// The frame decoder of stream nStream, null when there is none.
GetFrame* OpenFrameSource(const OpenedAviPtr& file, std::size_t nStream);

// How many frames ahead a codec that reorders its pictures may read for one of them.
inline constexpr std::size_t kReorderLookahead = 16;

// The most a decoder holds besides the frame it hands out, for frames whose rows take nFrameBytes:
// a picture in the making for each of its nThreads threads and one finished, and, where frames
// depend on each other, the pictures kept for reference (up to 16 in H.264 and HEVC). A codec's
// pictures are planar, 4:2:0 for most: counted at half a 24-bit frame each.
std::uint64_t DecoderWorkingSet(unsigned nThreads, std::uint64_t nFrameBytes, bool bIndependent);

// A decoder that runs short of memory may lose a picture without saying why: after a frame failed
// with no reason, memory becomes the reason when what is left would not hold another decoder of
// frames of nFrameBytes.
void NoteShortMemory(std::uint64_t nFrameBytes);

// For each frame, the index of the stored sample it shows (the last non-empty one at or
// before it), or -1 for dropped frames before the first stored one.
std::vector<std::int32_t> ShownSamples(const std::vector<AviSample>& samples);

// The kinds; each returns null when the stream is not of its kind or cannot be set up.
std::unique_ptr<FrameProducer> OpenRgbProducer(const OpenedAviPtr& file, const AviStreamLayout& stream,
                                               const VideoFormat& format);
std::unique_ptr<FrameProducer> OpenYuvProducer(const OpenedAviPtr& file, const AviStreamLayout& stream,
                                               const VideoFormat& format);
std::unique_ptr<FrameProducer> OpenCodecProducer(const OpenedAviPtr& file, const AviStreamLayout& stream,
                                                 const VideoFormat& format, int nThreads, bool* pbIntraOnly);

} // namespace avifile
