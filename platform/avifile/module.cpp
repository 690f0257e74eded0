// The module's one export: the table of the AVI file services it was built with.
#include "platform/avifile/services.h"

// Hands callers a pointer to one constant table, so they reach every service through a single
// symbol lookup. C linkage keeps the symbol unmangled, which it must be to match the string
// kServicesEntry.
extern "C" __attribute__((visibility("default"))) const avifile::Services* MendoAviFileServices()
{
    // Filled by position, so the order must follow the fields of Services: entries of the same
    // signature, such as AVIFileAddRef and AVIFileRelease, would compile swapped. Being static,
    // the table outlives the call.
    static const avifile::Services services = {
        sizeof(avifile::Services),
        &AVIFileInit,
        &AVIFileExit,
        &AVIFileOpenA,
        &AVIFileInfoA,
        &AVIFileGetStream,
        &AVIFileCreateStreamA,
        &AVIFileAddRef,
        &AVIFileRelease,
        &AVIStreamAddRef,
        &AVIStreamRelease,
        &AVIStreamInfoA,
        &AVIMakeCompressedStream,
        &AVIStreamSetFormat,
        &AVIStreamWrite,
        &AVIStreamReadFormat,
        &AVIStreamRead,
        &AVIStreamFindSample,
        &AVIStreamGetFrameOpen,
        &AVIStreamGetFrame,
        &AVIStreamGetFrameClose,
        &AVIStreamGetFrameWorkingSet,
        &AVIGetLastReason,
        &avifile::HeaderFrameCount,
        &avifile::FirstVideoCodec,
        &avifile::ReleaseAndComplete,
        &avifile::AbandonWrite,
        &avifile::SetLibraryLog,
    };
    return &services;
}
