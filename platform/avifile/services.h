// The AVI file services as one table of entry points.
//
// mendo loads the services, and FFmpeg's libraries under them, only when a video is first opened
// or saved, so that its window comes up without them: the services are built once more as a
// module of their own (libmendora-avifile.so) that hands out this table, and the program's
// calls go through it (loader.cpp). mendo-batch and the tests link the services directly.
#pragma once

#include <string>

#include "codecs/librarylog.h"
#include "platform/avifile/aviread.h"
#include "platform/avifile/aviwrite.h"
#include "platform/avifile/vfw.h"

namespace avifile {

struct Services {
    unsigned nSize;  // sizeof(Services) of the module's build, checked by the loader
    void (*pfnFileInit)();
    void (*pfnFileExit)();
    HRESULT (*pfnFileOpen)(PAVIFILE*, LPCSTR, UINT, const void*);
    HRESULT (*pfnFileInfo)(PAVIFILE, AVIFILEINFOA*, LONG);
    HRESULT (*pfnFileGetStream)(PAVIFILE, PAVISTREAM*, DWORD, LONG);
    HRESULT (*pfnFileCreateStream)(PAVIFILE, PAVISTREAM*, const AVISTREAMINFOA*);
    ULONG (*pfnFileAddRef)(PAVIFILE);
    ULONG (*pfnFileRelease)(PAVIFILE);
    ULONG (*pfnStreamAddRef)(PAVISTREAM);
    ULONG (*pfnStreamRelease)(PAVISTREAM);
    HRESULT (*pfnStreamInfo)(PAVISTREAM, AVISTREAMINFOA*, LONG);
    HRESULT (*pfnMakeCompressedStream)(PAVISTREAM*, PAVISTREAM, const AVICOMPRESSOPTIONS*, const void*);
    HRESULT (*pfnStreamSetFormat)(PAVISTREAM, LONG, LPVOID, LONG);
    HRESULT (*pfnStreamWrite)(PAVISTREAM, LONG, LONG, LPVOID, LONG, DWORD, LONG*, LONG*);
    HRESULT (*pfnStreamReadFormat)(PAVISTREAM, LONG, LPVOID, LONG*);
    HRESULT (*pfnStreamRead)(PAVISTREAM, LONG, LONG, LPVOID, LONG, LONG*, LONG*);
    LONG (*pfnStreamFindSample)(PAVISTREAM, LONG, LONG);
    PGETFRAME (*pfnGetFrameOpen)(PAVISTREAM, LPBITMAPINFOHEADER);
    LPVOID (*pfnGetFrame)(PGETFRAME, LONG);
    HRESULT (*pfnGetFrameClose)(PGETFRAME);
    std::uint64_t (*pfnGetFrameWorkingSet)(PGETFRAME);
    LPCSTR (*pfnGetLastReason)();
    DWORD (*pfnHeaderFrameCount)(PAVIFILE);
    bool (*pfnFirstVideoCodec)(PAVIFILE, VideoCodec*);
    HRESULT (*pfnReleaseAndComplete)(PAVIFILE);
    void (*pfnAbandonWrite)(PAVIFILE);
    void (*pfnSetLibraryLog)(LibraryLog, const char*);
};

// The name the module exports its table under: a function of no arguments that returns it.
inline constexpr const char* kServicesEntry = "MendoAviFileServices";
// The module's file name.
inline constexpr const char* kServicesModule = "libmendora-avifile.so";

} // namespace avifile
