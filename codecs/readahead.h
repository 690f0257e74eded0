// A bounded read-ahead behind the sequential frame API, for streams whose frames are independent
// (raw, intra-only codecs), which libavcodec cannot thread.
//
// While frames are asked for in order, worker threads make the next few ahead, each with a
// producer of its own, so that the caller (single-threaded, copying each frame into memory of its
// own) finds the next one ready. Any other request stops the workers, makes the frame at once, and
// the read-ahead starts again behind the next sequential request. How many workers there are
// follows the processors and the memory at hand, and drops when a frame fails for want of memory.
// A codec whose frames depend on each other (H.264, MPEG-4, HEVC, ...) has no read-ahead: its
// decoder threads itself, as in the ffmpeg tool.
#pragma once

#include <cstdint>
#include <memory>

#include "codecs/framesource.h"

namespace avifile {

// The memory this process may still take: what the system has available, less where a control
// group's memory limit, an address-space limit (ulimit -v) or a data limit is nearer.
std::uint64_t MemoryHeadroom();

// The most workers of read-aheads opened from now on (0: as the processors and the memory give
// them): mendo-batch sets what its encoder's row of the codec table gives. The frames are the
// same whatever the number.
void SetReadAheadWorkers(unsigned nMost);

// The read-ahead for a stream, or null when it would not help (frames that depend on each other,
// one processor, single-threaded decoding asked for, frames too large for the ring).
GetFrame* OpenReadAhead(const OpenedAviPtr& file, std::size_t nStream, LONG nFrames, const ProducerTraits& traits);

} // namespace avifile
