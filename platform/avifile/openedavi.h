// An AVI opened for reading: the mapping and what parsing found in it, shared (read-only) by the
// file, its streams and their frame decoders, so that each can outlive the others.
#pragma once

#include <memory>

#include "platform/avifile/avilayout.h"
#include "platform/avifile/mappedfile.h"

namespace avifile {

struct OpenedAvi {
    std::unique_ptr<MappedFile> map;
    AviLayout layout;
    FileSpan File() const { return map->Span(); }
};

using OpenedAviPtr = std::shared_ptr<const OpenedAvi>;

} // namespace avifile
