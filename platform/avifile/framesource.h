// The frame decoders behind PGETFRAME, one kind per way a stream's frames are stored.
//
// Frame n of a stream is its sample n. A sample of size zero (a dropped frame) shows the frame
// before it again; dropped frames before the first stored one show black.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/avifile/objects.h"
#include "platform/avifile/openedavi.h"
#include "platform/avifile/videoformat.h"

namespace avifile {

// The decoder for stream nStream of an opened file; null when its frames cannot be decoded
// (not a video stream, a format outside the limits, a codec that libavcodec lacks).
GetFrame* OpenFrameSource(const OpenedAviPtr& file, std::size_t nStream);

// For each frame, the index of the stored sample it shows (the last non-empty one at or
// before it), or -1 for dropped frames before the first stored one.
std::vector<std::int32_t> ShownSamples(const std::vector<AviSample>& samples);

// The three kinds; each returns null when the stream is not of its kind or cannot be set up.
GetFrame* OpenRgbFrames(const OpenedAviPtr& file, const AviStreamLayout& stream, const VideoFormat& format);
GetFrame* OpenYuvFrames(const OpenedAviPtr& file, const AviStreamLayout& stream, const VideoFormat& format);
GetFrame* OpenCodecFrames(const OpenedAviPtr& file, const AviStreamLayout& stream, const VideoFormat& format);

} // namespace avifile
