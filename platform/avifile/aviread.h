// What the headers of a file opened for reading say, beside what AVIFileInfo reports.
//
// AVIFileInfo's length is the frames the file really holds: the samples its index (or a scan)
// finds inside the file. A file cut short, or indexed past its end, holds fewer than its headers
// name; a caller that wants to say so compares the two.
#pragma once

#include "platform/avifile/vfw.h"

namespace avifile {

// The frame count the headers name for the first video stream (the stream header's length, or
// the OpenDML total when that is larger); 0 when there is none, or pfile was not opened for
// reading.
DWORD HeaderFrameCount(PAVIFILE pfile);

} // namespace avifile
