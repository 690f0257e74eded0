// The free functions of the AVI file services: argument checks, then the objects' virtuals.
#include <new>

#include "platform/avifile/objects.h"
#include "system/failure.h"

namespace avifile {
namespace {
// Counts Init calls not yet matched by an Exit. The functions below don't consult it, so they work
// the same at zero.
std::atomic<int> g_nInitCount{0};
}
int LibraryInitCount() { return g_nInitCount.load(); }
} // namespace avifile

using namespace avifile;

void AVIFileInit() { ++g_nInitCount; }

void AVIFileExit()
{
    if (g_nInitCount > 0)
        --g_nInitCount;
}

HRESULT AVIFileOpenA(PAVIFILE* ppfile, LPCSTR szFile, UINT uMode, const void* /*lpHandler*/)
{
    // Cleared before the argument checks, so a call refused here can't leave the reason of an
    // earlier failure for AVIGetLastReason.
    ClearFailure();
    if (!ppfile)
        return AVIERR_BADPARAM;
    *ppfile = nullptr;
    // A missing or empty name counts as a file that can't be opened, not as a bad parameter.
    if (!szFile || !*szFile)
        return AVIERR_FILEOPEN;
    // OF_READ is zero in the Win32 API, so it is compared, not tested as a bit. A read with a
    // nonzero sharing flag added matches neither case and ends in AVIERR_BADFLAGS.
    if (uMode == OF_READ)
        return OpenForRead(ppfile, szFile);
    // OF_WRITE without OF_CREATE is refused: there is no opening of an existing file for change.
    // The last argument is true unless OF_NOREPLACE is given.
    if ((uMode & OF_WRITE) && (uMode & OF_CREATE))
        return OpenForWrite(ppfile, szFile, (uMode & OF_NOREPLACE) == 0);
    return AVIERR_BADFLAGS;
}

HRESULT AVIFileInfoA(PAVIFILE pfile, AVIFILEINFOA* pfi, LONG lSize)
{
    ClearFailure();
    if (!pfile || !pfi || lSize <= 0)
        return AVIERR_BADPARAM;
    return pfile->Info(pfi, lSize);
}

HRESULT AVIFileGetStream(PAVIFILE pfile, PAVISTREAM* ppavi, DWORD fccType, LONG lParam)
{
    ClearFailure();
    if (!ppavi)
        return AVIERR_BADPARAM;
    *ppavi = nullptr;
    // Checked after the output is cleared, so that a bad file or index still leaves the caller
    // with a null stream.
    if (!pfile || lParam < 0)
        return AVIERR_BADPARAM;
    return pfile->GetStream(ppavi, fccType, lParam);
}

HRESULT AVIFileCreateStreamA(PAVIFILE pfile, PAVISTREAM* ppavi, const AVISTREAMINFOA* psi)
{
    ClearFailure();
    if (!ppavi)
        return AVIERR_BADPARAM;
    *ppavi = nullptr;
    if (!pfile || !psi)
        return AVIERR_BADPARAM;
    return pfile->CreateStream(ppavi, psi);
}

// These four accept null and answer 0. They don't call ClearFailure themselves, unlike the calls
// that return an HRESULT.
ULONG AVIFileAddRef(PAVIFILE pfile) { return pfile ? pfile->AddRef() : 0; }
ULONG AVIFileRelease(PAVIFILE pfile) { return pfile ? pfile->Release() : 0; }
ULONG AVIStreamAddRef(PAVISTREAM pavi) { return pavi ? pavi->AddRef() : 0; }
ULONG AVIStreamRelease(PAVISTREAM pavi) { return pavi ? pavi->Release() : 0; }

HRESULT AVIStreamInfoA(PAVISTREAM pavi, AVISTREAMINFOA* psi, LONG lSize)
{
    ClearFailure();
    if (!pavi || !psi || lSize <= 0)
        return AVIERR_BADPARAM;
    return pavi->Info(psi, lSize);
}

HRESULT AVIMakeCompressedStream(PAVISTREAM* ppsCompressed, PAVISTREAM psSource, const AVICOMPRESSOPTIONS* lpOptions,
                                const void* /*pclsidHandler*/)
{
    ClearFailure();
    if (!ppsCompressed)
        return AVIERR_BADPARAM;
    *ppsCompressed = nullptr;
    if (!psSource || !lpOptions)
        return AVIERR_BADPARAM;
    return psSource->MakeCompressed(ppsCompressed, lpOptions);
}

HRESULT AVIStreamSetFormat(PAVISTREAM pavi, LONG lPos, LPVOID lpFormat, LONG cbFormat)
{
    ClearFailure();
    if (!pavi || !lpFormat || cbFormat <= 0)
        return AVIERR_BADPARAM;
    return pavi->SetFormat(lPos, lpFormat, cbFormat);
}

HRESULT AVIStreamWrite(PAVISTREAM pavi, LONG lStart, LONG lSamples, LPVOID lpBuffer, LONG cbBuffer, DWORD dwFlags,
                       LONG* plSampWritten, LONG* plBytesWritten)
{
    ClearFailure();
    // Zero samples and an empty buffer are let through to the stream; a null buffer is accepted
    // only with a size of 0.
    if (!pavi || lSamples < 0 || cbBuffer < 0 || (cbBuffer > 0 && !lpBuffer))
        return AVIERR_BADPARAM;
    return pavi->Write(lStart, lSamples, lpBuffer, cbBuffer, dwFlags, plSampWritten, plBytesWritten);
}

HRESULT AVIStreamReadFormat(PAVISTREAM pavi, LONG lPos, LPVOID lpFormat, LONG* lpcbFormat)
{
    ClearFailure();
    // The incoming size matters only when there is a buffer to fill. For a size query it is purely
    // an output and may hold anything.
    if (!pavi || !lpcbFormat || (lpFormat && *lpcbFormat < 0))
        return AVIERR_BADPARAM;
    return pavi->ReadFormat(lPos, lpFormat, lpcbFormat);
}

HRESULT AVIStreamRead(PAVISTREAM pavi, LONG lStart, LONG lSamples, LPVOID lpBuffer, LONG cbBuffer, LONG* plBytes,
                      LONG* plSamples)
{
    ClearFailure();
    // Both counts are zeroed before the checks, so a refused call reports nothing read.
    if (plBytes)
        *plBytes = 0;
    if (plSamples)
        *plSamples = 0;
    if (!pavi || lStart < 0 || lSamples < 1 || cbBuffer < 0)
        return AVIERR_BADPARAM;
    // Without a buffer the size is passed as 0, whatever the caller gave, which makes the call a
    // plain size query.
    return pavi->Read(lStart, lSamples, lpBuffer, lpBuffer ? cbBuffer : 0, plBytes, plSamples);
}

LONG AVIStreamFindSample(PAVISTREAM pavi, LONG lPos, LONG lFlags)
{
    ClearFailure();
    // A null stream gives the same -1 as a search that finds no sample.
    return pavi ? pavi->FindSample(lPos, lFlags) : -1;
}

PGETFRAME AVIStreamGetFrameOpen(PAVISTREAM pavi, LPBITMAPINFOHEADER lpbiWanted)
{
    ClearFailure();
    return pavi ? pavi->OpenGetFrame(lpbiWanted) : nullptr;
}

LPVOID AVIStreamGetFrame(PGETFRAME pg, LONG lPos)
{
    ClearFailure();
    // Running out of memory while decoding becomes a null frame with its reason recorded. Other
    // exceptions pass through to the caller.
    try {
        return pg ? pg->Frame(lPos) : nullptr;
    } catch (const std::bad_alloc&) {
        SetNoMemory();
        return nullptr;
    }
}

std::uint64_t AVIStreamGetFrameWorkingSet(PGETFRAME pg) { return pg ? pg->WorkingSet() : 0; }

// The pointer leads into the failure text itself, so copy it before making another call that
// clears it.
LPCSTR AVIGetLastReason() { return Failure().c_str(); }

HRESULT AVIStreamGetFrameClose(PGETFRAME pg)
{
    ClearFailure();
    if (!pg)
        return AVIERR_BADHANDLE;
    // The decoder handle has no reference count: one close ends it, and pg must not be used
    // afterwards.
    delete pg;
    return AVIERR_OK;
}
