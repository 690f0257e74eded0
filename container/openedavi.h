// An AVI opened for reading: the open file and what parsing found in it, shared (read-only) by
// the file, its streams and their frame decoders, so that each can outlive the others.
#pragma once

#include <memory>

#include "container/layout.h"
#include "files/inputfile.h"

namespace avifile {

struct OpenedAvi {
    std::unique_ptr<InputFile> input;
    AviLayout layout;
    FileSpan File() const { return input->Span(); }
};

using OpenedAviPtr = std::shared_ptr<const OpenedAvi>;

} // namespace avifile
