// CAviBase: the AVI file handles and records shared by the reader and the writer.
//
// Construction starts the AVI library and destruction releases whatever is still open and shuts
// the library down, so each object pairs one start with one shutdown whatever its steps did.
#pragma once

#include "platform/avifile/vfw.h"
#include "platform/win32/windef.h"

class CAviBase {
public:
    CAviBase();
    ~CAviBase();
    CAviBase(const CAviBase&) = delete;
    CAviBase& operator=(const CAviBase&) = delete;

    // Closes the decoder, then releases the uncompressed stream, then the compressing one.
    void ReleaseStreams();
    void ReleaseFile();

protected:
    // The error box of a failing step: ownerless, caption "Error", error icon.
    static void ShowError(const char* pszText);

    PAVISTREAM m_pStream;
    PAVISTREAM m_pStreamCompressed;
    PAVIFILE m_pFile;
    PGETFRAME m_pGetFrame;
    LPBITMAPINFOHEADER m_lpbi = nullptr;
    BITMAPINFOHEADER m_bih{};
    AVIFILEINFOA m_fileInfo{};
    AVICOMPRESSOPTIONS m_compressOptions{};
    AVISTREAMINFOA m_streamInfo{};
};
