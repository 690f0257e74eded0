// CAviBase: the AVI file handles and records shared by the reader and the writer.
//
// Construction starts the AVI library and destruction releases whatever is still open and shuts
// the library down, so each object pairs one start with one shutdown whatever its steps did.
#pragma once

#include <string>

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
    // The error box of a failing step: ownerless, caption "Error", error icon. The text names the
    // step; the reason, when there is one, says what was wrong, in plain words and naming the file.
    static void ShowError(const char* pszText, const std::string& strReason = std::string());
    // "name: what", or "name: " + the AVI services' own reason for their last failure when they
    // gave one, else "name: " + strFallback.
    static std::string Reason(LPCSTR pszFileName, const std::string& strWhat);
    static std::string LibraryReason(LPCSTR pszFileName, const char* pszFallback);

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
