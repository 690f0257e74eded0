// Completing a file created for writing (OF_WRITE | OF_CREATE).
//
// Such a file is written under a temporary name in the target's folder; it is completed when its
// last reference is released: the indexes and the final headers are written, the data reaches the
// disk and the file is renamed over the target (with OF_NOREPLACE: given the target's name where
// no file has it). A file whose writing failed, or that never got a stream with a format, is
// removed instead and the target stays as it was.
//
// AVIFileRelease answers the references left, as every Release does, so it cannot tell that the
// completion failed. A caller that must hear of that releases its reference with this call.
#pragma once

#include <cstdint>

#include "platform/avifile/vfw.h"

namespace avifile {

// Releases one reference to pfile. When that was the last one and pfile was created for writing,
// the result is that of completing it: AVIERR_OK when the file took the target's place (or was
// removed after an earlier failure); AVIERR_FILEWRITE when bytes of the file could not be written
// (the disk full, the size limit, an input/output error, the same failures a frame's write
// reports, found here because the last samples and the headers go out at the end);
// AVIERR_FILEOPEN when the written file could not be flushed to the disk or put in the target's
// place (with OF_NOREPLACE, a file that took the name meanwhile: the reason kNameTakenReason);
// AVIERR_MEMORY when memory ran out. For any other file, or when references remain, AVIERR_OK.
HRESULT ReleaseAndComplete(PAVIFILE pfile);

// Marks pfile, when it was created for writing, to be removed when its last reference goes: the
// target keeps its old content, whatever was written. Any other file is left alone.
void AbandonWrite(PAVIFILE pfile);

// The memory that writing frames of nWidth x nHeight compressed with fccHandler cannot do
// without: the output's buffers, and a lossless encoder's with one thread.
std::uint64_t LeastWriteMemory(DWORD fccHandler, LONG nWidth, LONG nHeight);

} // namespace avifile
