// The objects behind PAVIFILE and PAVISTREAM (PGETFRAME's is the codecs', getframe.h).
//
// A file opened for reading and one created for writing are different classes behind the same
// handles; the free functions of vfw.h check their arguments and forward to these virtuals.
// Every virtual has a refusing default, so each side implements only what it supports.
#pragma once

#include <cstdint>

#include <atomic>

#include "codecs/getframe.h"
#include "platform/avifile/vfw.h"

namespace avifile {

class RefCounted {
public:
    virtual ~RefCounted() = default;
    ULONG AddRef() { return ++m_nRefs; }
    // Deletes the object when the last reference goes; returns the references left.
    ULONG Release()
    {
        ULONG n = --m_nRefs;
        if (n == 0) {
            OnFinalRelease();
            delete this;
        }
        return n;
    }

protected:
    // Runs once, before deletion, when the last reference goes (a writer completes its file here).
    virtual void OnFinalRelease() {}

private:
    std::atomic<ULONG> m_nRefs{1};
};

class AviFile : public RefCounted {
public:
    virtual HRESULT Info(AVIFILEINFOA* pfi, LONG lSize) = 0;
    virtual HRESULT GetStream(PAVISTREAM*, DWORD /*fccType*/, LONG /*lParam*/) { return AVIERR_NODATA; }
    virtual HRESULT CreateStream(PAVISTREAM*, const AVISTREAMINFOA*) { return AVIERR_READONLY; }
};

class AviStream : public RefCounted {
public:
    virtual HRESULT Info(AVISTREAMINFOA* psi, LONG lSize) = 0;
    virtual HRESULT SetFormat(LONG /*lPos*/, const void* /*pFormat*/, LONG /*cbFormat*/) { return AVIERR_READONLY; }
    virtual HRESULT Write(LONG /*lStart*/, LONG /*lSamples*/, const void* /*pBuffer*/, LONG /*cbBuffer*/,
                          DWORD /*dwFlags*/, LONG* /*plSampWritten*/, LONG* /*plBytesWritten*/)
    {
        return AVIERR_READONLY;
    }
    // The stored format and samples (reader side).
    virtual HRESULT ReadFormat(LONG /*lPos*/, void* /*pFormat*/, LONG* /*pcbFormat*/) { return AVIERR_UNSUPPORTED; }
    virtual HRESULT Read(LONG /*lStart*/, LONG /*lSamples*/, void* /*pBuffer*/, LONG /*cbBuffer*/, LONG* /*plBytes*/,
                         LONG* /*plSamples*/)
    {
        return AVIERR_UNSUPPORTED;
    }
    virtual LONG FindSample(LONG /*lPos*/, LONG /*lFlags*/) { return -1; }
    // Makes a compressing stream over this one (writer side).
    virtual HRESULT MakeCompressed(PAVISTREAM*, const AVICOMPRESSOPTIONS*) { return AVIERR_UNSUPPORTED; }
    // Opens a frame decoder on this stream (reader side); null when it cannot.
    virtual PGETFRAME OpenGetFrame(const BITMAPINFOHEADER* /*pbiWanted*/) { return nullptr; }
};

// Each side provides its opener: reading (OF_READ) and creating (OF_WRITE | OF_CREATE), over
// a file of that name or only where there is none (OF_NOREPLACE).
HRESULT OpenForRead(PAVIFILE* ppfile, const char* pszFile);
HRESULT OpenForWrite(PAVIFILE* ppfile, const char* pszFile, bool bMayReplace);

// The number of AVIFileInit calls not yet matched by AVIFileExit.
int LibraryInitCount();

} // namespace avifile
