// The AVI file services for mendo: each call goes to the module that holds them
// (libmendora-avifile.so, services.h), loaded at the first call, so that FFmpeg's libraries are
// not loaded before a video is opened or saved. The module is looked for beside the program's own
// file only, never on a search path: in the folder the package installs it in
// (MENDO_AVIFILE_MODULE_DIR, relative to the program's folder), then in the program's folder
// itself, where the build puts it.
//
// FFmpeg's own log stays quiet unless MENDO_LIBRARY_LOG is 1 as the module loads: then its
// warnings and errors go to standard error after "mendo: ".
#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/avifile/services.h"

namespace {

// The outcome of the one load attempt: a table with an empty reason, or no table and the reason.
struct Loaded {
    const avifile::Services* pServices = nullptr;
    std::string strReason;  // why there are none
};

std::string ProgramFolder()
{
    char szPath[PATH_MAX];
    // readlink writes no terminating zero, so the count it returns sets the length of the string.
    // Zero or less gives an empty folder, which Load reports as not known.
    const ssize_t n = ::readlink("/proc/self/exe", szPath, sizeof(szPath) - 1);
    if (n <= 0)
        return {};
    const std::string strPath(szPath, std::size_t(n));
    return strPath.substr(0, strPath.rfind('/'));
}

Loaded Load()
{
    Loaded loaded;
    const std::string strFolder = ProgramFolder();
    if (strFolder.empty()) {
        loaded.strReason = "the AVI file services cannot be loaded: the program's own folder is not known";
        return loaded;
    }
    std::string strError;
    // A folder whose module fails to load or does not fit does not end the search; the next is
    // still tried. If none serves, the last error recorded is the one reported.
    for (const std::string& strDir : {strFolder + "/" + MENDO_AVIFILE_MODULE_DIR, strFolder}) {
        const std::string strPath = strDir + "/" + avifile::kServicesModule;
        // An absent file records no error. It therefore cannot overwrite a real error from the
        // folder before, and strError is still empty at the end only when neither folder held the
        // file.
        if (::access(strPath.c_str(), F_OK) != 0)
            continue;
        // RTLD_NOW resolves the module's functions here, so an unresolved one fails with a message
        // now instead of ending the program at some later call. RTLD_LOCAL keeps its symbols from
        // serving libraries loaded afterwards.
        void* pModule = ::dlopen(strPath.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!pModule) {
            // dlerror forgets its message once read, so it is called once and the result kept.
            const char* pszError = ::dlerror();
            strError = pszError ? pszError : strPath;
            continue;
        }
        using Entry = const avifile::Services* (*)();
        auto fnEntry = reinterpret_cast<Entry>(::dlsym(pModule, avifile::kServicesEntry));
        const avifile::Services* pServices = fnEntry ? fnEntry() : nullptr;
        // The size is compared before any entry is called: a module built with a table of another
        // size could have its functions at other offsets, and a call would land on the wrong one.
        if (pServices && pServices->nSize == sizeof(avifile::Services)) {
            const char* pszLog = std::getenv("MENDO_LIBRARY_LOG");
            if (pszLog && std::strcmp(pszLog, "1") == 0)
                pServices->pfnSetLibraryLog(avifile::LibraryLog::Warnings, "mendo: ");
            loaded.pServices = pServices;
            return loaded;
        }
        strError = strPath + " is not this program's";
    }
    loaded.strReason = "the AVI file services cannot be loaded: " +
                       (strError.empty() ? std::string(avifile::kServicesModule) + " is not installed" : strError);
    return loaded;
}

const Loaded& Modules()
{
    // Initialised once, even when several threads make the first call together. A failure is kept
    // as well: a module installed while the program runs is not found until the next start.
    static const Loaded loaded = Load();
    return loaded;
}

// Null after a failed load, so each wrapper below tests it and gives its own failure value.
// Whichever wrapper is called first does the loading.
const avifile::Services* S() { return Modules().pServices; }

} // namespace

void AVIFileInit()
{
    // There is no result to return, so a failed load passes silently here and shows in the calls
    // that follow.
    if (S())
        S()->pfnFileInit();
}
void AVIFileExit()
{
    if (S())
        S()->pfnFileExit();
}

HRESULT AVIFileOpenA(PAVIFILE* ppfile, LPCSTR szFile, UINT uMode, const void* lpHandler)
{
    if (S())
        return S()->pfnFileOpen(ppfile, szFile, uMode, lpHandler);
    // Cleared so that a caller that tests the pointer instead of the result does not use a stale
    // one.
    if (ppfile)
        *ppfile = nullptr;
    return AVIERR_INTERNAL;
}
HRESULT AVIFileInfoA(PAVIFILE pfile, AVIFILEINFOA* pfi, LONG lSize)
{
    // Without the module the output is not written, here and in the wrappers below, so the result
    // has to be checked before the output is read.
    return S() ? S()->pfnFileInfo(pfile, pfi, lSize) : AVIERR_INTERNAL;
}
HRESULT AVIFileGetStream(PAVIFILE pfile, PAVISTREAM* ppavi, DWORD fccType, LONG lParam)
{
    return S() ? S()->pfnFileGetStream(pfile, ppavi, fccType, lParam) : AVIERR_INTERNAL;
}
HRESULT AVIFileCreateStreamA(PAVIFILE pfile, PAVISTREAM* ppavi, const AVISTREAMINFOA* psi)
{
    return S() ? S()->pfnFileCreateStream(pfile, ppavi, psi) : AVIERR_INTERNAL;
}
ULONG AVIFileAddRef(PAVIFILE pfile) { return S() ? S()->pfnFileAddRef(pfile) : 0; }
ULONG AVIFileRelease(PAVIFILE pfile) { return S() ? S()->pfnFileRelease(pfile) : 0; }

ULONG AVIStreamAddRef(PAVISTREAM pavi) { return S() ? S()->pfnStreamAddRef(pavi) : 0; }
ULONG AVIStreamRelease(PAVISTREAM pavi) { return S() ? S()->pfnStreamRelease(pavi) : 0; }
HRESULT AVIStreamInfoA(PAVISTREAM pavi, AVISTREAMINFOA* psi, LONG lSize)
{
    return S() ? S()->pfnStreamInfo(pavi, psi, lSize) : AVIERR_INTERNAL;
}
HRESULT AVIMakeCompressedStream(PAVISTREAM* ppsCompressed, PAVISTREAM psSource, const AVICOMPRESSOPTIONS* lpOptions,
                                const void* pclsidHandler)
{
    return S() ? S()->pfnMakeCompressedStream(ppsCompressed, psSource, lpOptions, pclsidHandler) : AVIERR_INTERNAL;
}
HRESULT AVIStreamSetFormat(PAVISTREAM pavi, LONG lPos, LPVOID lpFormat, LONG cbFormat)
{
    return S() ? S()->pfnStreamSetFormat(pavi, lPos, lpFormat, cbFormat) : AVIERR_INTERNAL;
}
HRESULT AVIStreamWrite(PAVISTREAM pavi, LONG lStart, LONG lSamples, LPVOID lpBuffer, LONG cbBuffer, DWORD dwFlags,
                       LONG* plSampWritten, LONG* plBytesWritten)
{
    return S() ? S()->pfnStreamWrite(pavi, lStart, lSamples, lpBuffer, cbBuffer, dwFlags, plSampWritten, plBytesWritten)
               : AVIERR_INTERNAL;
}
HRESULT AVIStreamReadFormat(PAVISTREAM pavi, LONG lPos, LPVOID lpFormat, LONG* lpcbFormat)
{
    return S() ? S()->pfnStreamReadFormat(pavi, lPos, lpFormat, lpcbFormat) : AVIERR_INTERNAL;
}
HRESULT AVIStreamRead(PAVISTREAM pavi, LONG lStart, LONG lSamples, LPVOID lpBuffer, LONG cbBuffer, LONG* plBytes,
                      LONG* plSamples)
{
    return S() ? S()->pfnStreamRead(pavi, lStart, lSamples, lpBuffer, cbBuffer, plBytes, plSamples) : AVIERR_INTERNAL;
}
LONG AVIStreamFindSample(PAVISTREAM pavi, LONG lPos, LONG lFlags)
{
    // 0 is a valid position, so -1 stands for no sample.
    return S() ? S()->pfnStreamFindSample(pavi, lPos, lFlags) : -1;
}

PGETFRAME AVIStreamGetFrameOpen(PAVISTREAM pavi, LPBITMAPINFOHEADER lpbiWanted)
{
    return S() ? S()->pfnGetFrameOpen(pavi, lpbiWanted) : nullptr;
}
LPVOID AVIStreamGetFrame(PGETFRAME pg, LONG lPos) { return S() ? S()->pfnGetFrame(pg, lPos) : nullptr; }
HRESULT AVIStreamGetFrameClose(PGETFRAME pg) { return S() ? S()->pfnGetFrameClose(pg) : AVIERR_INTERNAL; }
std::uint64_t AVIStreamGetFrameWorkingSet(PGETFRAME pg) { return S() ? S()->pfnGetFrameWorkingSet(pg) : 0; }

// A failed load is explained through the same call as any other failure. The pointer stays good
// while the program runs, because the Loaded it points into is static and never changes.
LPCSTR AVIGetLastReason() { return S() ? S()->pfnGetLastReason() : Modules().strReason.c_str(); }

namespace avifile {

DWORD HeaderFrameCount(PAVIFILE pfile) { return S() ? S()->pfnHeaderFrameCount(pfile) : 0; }
// Gives false both when the module is not loaded, leaving pCodec as it was, and when the service
// itself says no.
bool FirstVideoCodec(PAVIFILE pfile, VideoCodec* pCodec) { return S() && S()->pfnFirstVideoCodec(pfile, pCodec); }
HRESULT ReleaseAndComplete(PAVIFILE pfile) { return S() ? S()->pfnReleaseAndComplete(pfile) : AVIERR_INTERNAL; }
void AbandonWrite(PAVIFILE pfile)
{
    // Nothing is left undone without the module, since AVIFileOpenA cannot have opened a file to
    // write.
    if (S())
        S()->pfnAbandonWrite(pfile);
}

} // namespace avifile
