/*
 * Starts and stops the AVI library around the handles that the reader and the writer share, and
 * words their failures. Each release nulls its handle, so a failing step and the destructor can
 * both release without closing anything twice.
 */
#include "video/avibase.h"

#include "platform/win32/msgbox.h"
#include "system/failure.h"

CAviBase::CAviBase() : m_pStream(nullptr), m_pStreamCompressed(nullptr), m_pFile(nullptr), m_pGetFrame(nullptr)
{
    AVIFileInit();
}

CAviBase::~CAviBase()
{
    // Handles go before AVIFileExit, while the library is still up. A CAviWriter's own destructor
    // has already nulled them all, so then only the exit acts.
    ReleaseStreams();
    ReleaseFile();
    AVIFileExit();
}

void CAviBase::ReleaseStreams()
{
    if (m_pGetFrame) {
        AVIStreamGetFrameClose(m_pGetFrame);
        m_pGetFrame = nullptr;
    }
    if (m_pStream) {
        AVIStreamRelease(m_pStream);
        m_pStream = nullptr;
    }
    if (m_pStreamCompressed) {
        AVIStreamRelease(m_pStreamCompressed);
        m_pStreamCompressed = nullptr;
    }
}

void CAviBase::ReleaseFile()
{
    if (m_pFile) {
        AVIFileRelease(m_pFile);
        m_pFile = nullptr;
    }
}

void CAviBase::ShowError(const char* pszText, const std::string& strReason)
{
    MessageBoxReasonA(nullptr, pszText, strReason.c_str(), "Error", MB_OK | MB_ICONERROR);
}

std::string CAviBase::Reason(LPCSTR pszFileName, const std::string& strWhat)
{
    // A null name is quoted as an empty one.
    return avifile::QuotedName(pszFileName ? pszFileName : "") + ": " + strWhat;
}

std::string CAviBase::LibraryReason(LPCSTR pszFileName, const char* pszFallback)
{
    const char* pszReason = AVIGetLastReason();
    return Reason(pszFileName, *pszReason ? pszReason : pszFallback);
}
