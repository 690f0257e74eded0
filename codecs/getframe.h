// The object behind PGETFRAME: a stream's frame decoder, which the codecs' frame sources
// (framesource.h) implement and the AVI file services hand out.
#pragma once

#include <cstdint>

#include "platform/win32/vfwdef.h"

namespace avifile {

class GetFrame {
public:
    virtual ~GetFrame() = default;
    // Frame lPos as a packed DIB, valid until the next call; null when it cannot be decoded.
    virtual void* Frame(LONG lPos) = 0;
    // The memory it may take at most while every frame is read in order, beside the frames the
    // caller keeps: its decoders' pictures and the pictures it reads ahead.
    virtual std::uint64_t WorkingSet() { return 0; }
};

} // namespace avifile
