// Bounds the reading side puts on what a file may ask for.
#pragma once

#include <cstdint>

namespace avifile {

// A frame's width and height are each 1 to this.
inline constexpr int kMaxFrameDimension = 16384;
// One decoded frame, at the bit count it is delivered in, is at most this many bytes.
inline constexpr std::uint64_t kMaxFrameBytes = std::uint64_t(1) << 30;
// Colour tables hold at most 256 entries (the 8-bit case); longer ones are cut.
inline constexpr int kMaxColors = 256;

} // namespace avifile
