#include <QCoreApplication>
#include <QFileInfo>
#include <QStringList>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/framework/app.h"
#include "platform/framework/document.h"
#include "platform/framework/frame.h"
#include "platform/framework/view.h"
#include "platform/framework/window.h"
#include "platform/win32/msgbox.h"

IMPLEMENT_DYNAMIC(CDocument, CCmdTarget)
IMPLEMENT_DYNAMIC(CView, CWnd)

CDocument::CDocument() = default;

CDocument::~CDocument() = default;

BOOL CDocument::OnNewDocument()
{
    DeleteContents();
    m_strPathName.Empty();
    SetModifiedFlag(FALSE);
    return TRUE;
}

namespace {

// Why a path is no file to read: its kind, for anything but a regular file.
const char* NotAFile(mode_t mode)
{
    if (S_ISREG(mode))
        return nullptr;
    if (S_ISDIR(mode))
        return std::strerror(EISDIR);
    if (S_ISFIFO(mode))
        return "Is a named pipe (FIFO), not a file";
    if (S_ISSOCK(mode))
        return "Is a socket, not a file";
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return "Is a device, not a file";
    return "Is not a file";
}

// Opens the document's file for reading and lets it go again; nullptr when it opened, else why
// not. Only a regular file is opened: a folder opens but is no document, a named pipe would
// wait for a writer and a device may act on being opened, so each is refused by its kind, and
// the open itself does not wait (a FIFO put in the file's place meanwhile is refused the same).
const char* CannotOpen(LPCSTR lpszPathName)
{
    if (!lpszPathName)
        return "no file named";
    struct stat st {};
    if (::stat(lpszPathName, &st) != 0)
        return std::strerror(errno);
    if (const char* pszKind = NotAFile(st.st_mode))
        return pszKind;
    const int fd = ::open(lpszPathName, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return std::strerror(errno);
    const char* pszReason = ::fstat(fd, &st) != 0 ? std::strerror(errno) : NotAFile(st.st_mode);
    ::close(fd);
    return pszReason;
}

} // namespace

BOOL CDocument::OnOpenDocument(LPCSTR lpszPathName)
{
    if (const char* pszReason = CannotOpen(lpszPathName)) {
        CString strMessage = "Cannot open the document ";
        strMessage += lpszPathName ? lpszPathName : "";
        strMessage += ".";
        // Said on standard error too, for whoever started the program from a shell or a script.
        const QStringList args = QCoreApplication::arguments();
        const std::string strProgram = framework::ToLocal(QFileInfo(args.value(0)).fileName());
        std::fprintf(stderr, "%s: %s: %s\n", strProgram.c_str(), static_cast<LPCSTR>(strMessage), pszReason);
        std::fflush(stderr);
        ::MessageBoxReasonA(nullptr, strMessage, pszReason, AfxGetAppName(), MB_OK | MB_ICONEXCLAMATION);
        return FALSE;
    }
    DeleteContents();
    SetModifiedFlag(FALSE);
    return TRUE;
}

void CDocument::DeleteContents() {}

BOOL CDocument::SaveModified() { return TRUE; }

void CDocument::OnCloseDocument()
{
    // The frames go first (and the views with them); then the document itself.
    std::vector<CFrameWnd*> frames;
    // Collected before anything is destroyed: a dying view removes itself from m_views, which
    // would upset a loop over that list.
    for (CView* pView : m_views) {
        if (CFrameWnd* pFrame = pView->GetParentFrame())
            frames.push_back(pFrame);
    }
    for (CFrameWnd* pFrame : frames) {
        if (CWnd::FromHandle(pFrame->GetSafeHwnd()) == pFrame)
            pFrame->DestroyWindow();
    }
    if (auto* pTemplate = dynamic_cast<CSingleDocTemplate*>(m_pDocTemplate))
        pTemplate->RemoveDocument(this);
    // The object is gone after this, so callers must not touch the document again.
    delete this;
}

BOOL CDocument::IsModified() { return m_bModified; }

void CDocument::SetModifiedFlag(BOOL bModified) { m_bModified = bModified; }

void CDocument::SetTitle(LPCSTR lpszTitle) { m_strTitle = lpszTitle; }

void CDocument::SetPathName(LPCSTR lpszPathName, BOOL)
{
    m_strPathName = lpszPathName;
    const CString strPath = m_strPathName;
    // For "/tmp/a.avi" nSlash is 4 and the title is "a.avi"; without a slash it is -1 and the
    // whole string is the title.
    const int nSlash = strPath.ReverseFind('/');
    SetTitle(strPath.Mid(nSlash + 1));
}

void CDocument::AddView(CView* pView)
{
    m_views.push_back(pView);
    pView->m_pDocument = this;
}

void CDocument::RemoveView(CView* pView)
{
    std::erase(m_views, pView);
    // A view that has since been attached to another document keeps that link.
    if (pView->m_pDocument == this)
        pView->m_pDocument = nullptr;
}

CView::CView() = default;

CView::~CView()
{
    // Covers a view deleted without passing through PostNcDestroy, which leaves m_pDocument null.
    if (m_pDocument)
        m_pDocument->RemoveView(this);
}

void CView::OnPaint()
{
    CPaintDC dc(this);
    OnDraw(&dc);
}

void CView::OnInitialUpdate() { OnUpdate(nullptr, 0, nullptr); }

void CView::OnUpdate(CView*, LPARAM, CObject*) { Invalidate(TRUE); }

BOOL CView::OnCmdMsg(UINT nID, int nCode, CCmdUI* pCmdUI, AFX_CMDHANDLERINFO* pHandlerInfo)
{
    if (CWnd::OnCmdMsg(nID, nCode, pCmdUI, pHandlerInfo))
        return TRUE;
    return m_pDocument && m_pDocument->OnCmdMsg(nID, nCode, pCmdUI, pHandlerInfo);
}

BOOL CView::PreCreateWindow(CREATESTRUCT& cs)
{
    if (!cs.lpszClass)
        cs.lpszClass = AfxRegisterWndClass(CS_DBLCLKS, AfxGetApp() ? AfxGetApp()->LoadStandardCursor(IDC_ARROW) : nullptr,
                                           GetSysColorBrush(COLOR_WINDOW), nullptr);
    return TRUE;
}

int CView::OnCreate(LPCREATESTRUCT lpCreateStruct)
{
    auto* pContext = static_cast<CCreateContext*>(lpCreateStruct ? lpCreateStruct->lpCreateParams : nullptr);
    if (pContext && pContext->m_pCurrentDoc)
        pContext->m_pCurrentDoc->AddView(this);
    return 0;
}

void CView::PostNcDestroy()
{
    if (m_pDocument)
        m_pDocument->RemoveView(this);
    delete this;
}
