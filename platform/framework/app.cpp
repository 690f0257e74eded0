/*
 * Carries the program from its start to its main window and out again. AfxWinMain starts the
 * window system and the framework, then calls InitInstance and Run on the application object,
 * which registers itself in g_pApp when constructed and so must exist by then. File commands and
 * the command line lead to the first template's OpenDocumentFile, which reuses or creates the
 * document and its frame, fills the document and only then has the frame do its initial update.
 */
#include "platform/framework/app.h"

#include <QApplication>
#include <QStringList>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "platform/framework/dialog.h"
#include "platform/framework/document.h"
#include "platform/framework/frame.h"
#include "platform/framework/runtime.h"
#include "platform/framework/startup.h"
#include "platform/framework/view.h"
#include "platform/framework/window.h"
#include "platform/framework/wndclass.h"
#include "res/winres.h"

IMPLEMENT_DYNAMIC(CDocTemplate, CCmdTarget)
IMPLEMENT_DYNAMIC(CSingleDocTemplate, CDocTemplate)

BEGIN_MESSAGE_MAP(CWinApp, CCmdTarget)
    ON_COMMAND(ID_APP_EXIT, &CWinApp::OnAppExit)
END_MESSAGE_MAP()

namespace {
// Set by the CWinApp constructor and not owned. The constant initializer takes effect before
// constructors of static objects run, so it can't overwrite what a static application object
// stored.
CWinApp* g_pApp = nullptr;
constexpr const char* kUntitled = "Untitled";
} // namespace

// ---- document templates ------------------------------------------------------------------------

CDocTemplate::CDocTemplate(UINT nIDResource, const CRuntimeClass* pDocClass, const CRuntimeClass* pFrameClass,
                           const CRuntimeClass* pViewClass)
    : m_nIDResource(nIDResource), m_pDocClass(pDocClass), m_pFrameClass(pFrameClass), m_pViewClass(pViewClass)
{
}

CDocTemplate::~CDocTemplate() = default;

BOOL CDocTemplate::GetDocString(CString& rString, DocStringIndex index) const
{
    // Fields count from 0 in enum order: with the string "Player\nClip", docName (1) gives "Clip".
    rString = CString(ResourceSubString(LoadStringResource(m_nIDResource), int(index)));
    // FALSE covers both a missing and an empty field; rString has been overwritten either way.
    return !rString.IsEmpty();
}

CDocument* CDocTemplate::CreateNewDocument()
{
    CObject* pObject = m_pDocClass ? m_pDocClass->CreateObject() : nullptr;
    auto* pDoc = dynamic_cast<CDocument*>(pObject);
    // The cast is null when nothing was created and when the class isn't a document. In the second
    // case the stray object is deleted here; deleting null does nothing.
    if (!pDoc) {
        delete pObject;
        return nullptr;
    }
    // Set only after construction, so a document's constructor can't rely on its template.
    pDoc->m_pDocTemplate = this;
    return pDoc;
}

CFrameWnd* CDocTemplate::CreateNewFrame(CDocument* pDoc, CFrameWnd*)
{
    CObject* pObject = m_pFrameClass ? m_pFrameClass->CreateObject() : nullptr;
    auto* pFrame = dynamic_cast<CFrameWnd*>(pObject);
    if (!pFrame) {
        delete pObject;
        return nullptr;
    }
    // The context lives on this stack frame: whoever receives it during LoadFrame must copy what
    // it wants to keep.
    CCreateContext context;
    context.m_pNewViewClass = m_pViewClass;
    context.m_pCurrentDoc = pDoc;
    context.m_pNewDocTemplate = this;
    context.m_pCurrentFrame = pFrame;
    // A frame that fails to load has deleted itself.
    if (!pFrame->LoadFrame(m_nIDResource, WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE, nullptr, &context))
        return nullptr;
    return pFrame;
}

void CDocTemplate::InitialUpdateFrame(CFrameWnd* pFrame, CDocument* pDoc, BOOL bMakeVisible)
{
    pFrame->InitialUpdateFrame(pDoc, bMakeVisible);
}

CSingleDocTemplate::CSingleDocTemplate(UINT nIDResource, const CRuntimeClass* pDocClass,
                                       const CRuntimeClass* pFrameClass, const CRuntimeClass* pViewClass)
    : CDocTemplate(nIDResource, pDocClass, pFrameClass, pViewClass)
{
}

CSingleDocTemplate::~CSingleDocTemplate()
{
    if (m_pOnlyDoc) {
        // Loops over a copy, because RemoveView changes the list that GetViews returns.
        for (CView* pView : std::vector<CView*>(m_pOnlyDoc->GetViews()))
            m_pOnlyDoc->RemoveView(pView);
        delete m_pOnlyDoc;
    }
}

void CSingleDocTemplate::RemoveDocument(CDocument* pDoc)
{
    // Only forgets the document, without deleting it. A document deleted elsewhere must be
    // reported here, or the destructor would delete it a second time.
    if (m_pOnlyDoc == pDoc)
        m_pOnlyDoc = nullptr;
}

// The first call creates the document and frame; later calls refill the same document. When
// filling fails, a frame is destroyed only if this call created the document, so a failed File
// Open leaves the existing window standing.
CDocument* CSingleDocTemplate::OpenDocumentFile(LPCSTR lpszPathName, BOOL bMakeVisible)
{
    CDocument* pDoc = m_pOnlyDoc;
    CFrameWnd* pFrame = nullptr;
    const bool bCreated = pDoc == nullptr;
    if (pDoc) {
        // Asked before anything is touched, so a refusal leaves the current document as it was.
        if (!pDoc->SaveModified())
            return nullptr;
        if (!pDoc->GetViews().empty())
            pFrame = pDoc->GetViews().front()->GetParentFrame();
    } else {
        pDoc = CreateNewDocument();
        if (!pDoc)
            return nullptr;
        // Recorded before the frame is created, so GetDocument already finds it during that work.
        // The failure path below has to take it back.
        m_pOnlyDoc = pDoc;
    }
    if (!pFrame) {
        pFrame = CreateNewFrame(pDoc, nullptr);
        if (!pFrame) {
            if (bCreated) {
                RemoveDocument(pDoc);
                delete pDoc;
            }
            return nullptr;
        }
    }
    CWinApp* pApp = AfxGetApp();
    // Set before the document is filled, so AfxGetMainWnd already works in OnNewDocument and
    // OnOpenDocument. A main window the program set itself is kept.
    if (bCreated && pApp && !pApp->m_pMainWnd)
        pApp->m_pMainWnd = pFrame;

    if (!lpszPathName) {
        CString strDocName;
        GetDocString(strDocName, docName);
        pDoc->SetTitle(strDocName.IsEmpty() ? kUntitled : strDocName.GetString());
        if (!pDoc->OnNewDocument()) {
            if (bCreated)
                pFrame->DestroyWindow();
            return nullptr;
        }
    } else {
        if (!pDoc->OnOpenDocument(lpszPathName)) {
            if (bCreated)
                pFrame->DestroyWindow();
            return nullptr;
        }
        // Reached only after a successful load, so a failed open doesn't give the document the new
        // path.
        pDoc->SetPathName(lpszPathName);
    }
    InitialUpdateFrame(pFrame, pDoc, bMakeVisible);
    return pDoc;
}

// ---- command line ----------------------------------------------------------------------------

void CCommandLineInfo::ParseParam(const char* pszParam, BOOL bFlag, BOOL)
{
    // Flags are ignored and the first file name wins: "-x a.avi b.avi" opens a.avi. A subclass
    // that wants flags overrides this.
    if (bFlag || !pszParam || !m_strFileName.IsEmpty())
        return;
    m_strFileName = pszParam;
    m_nShellCommand = FileOpen;
}

// ---- application -----------------------------------------------------------------------------

CWinApp::CWinApp(LPCSTR lpszAppName)
{
    g_pApp = this;
    if (lpszAppName) {
        m_strAppName = lpszAppName;
        // Points into m_strAppName's own buffer, so changing that string means setting this
        // pointer again.
        m_pszAppName = m_strAppName;
    }
}

CWinApp::~CWinApp()
{
    if (g_pApp == this)
        g_pApp = nullptr;
}

BOOL CWinApp::InitInstance() { return TRUE; }

int CWinApp::Run()
{
    // The loop ends when the main window is destroyed, so without one it is skipped.
    if (m_pMainWnd)
        framework::Runtime::Get().RunMainLoop();
    return ExitInstance();
}

int CWinApp::ExitInstance() { return 0; }

BOOL CWinApp::PreTranslateMessage(MSG* pMsg)
{
    // The message is offered to its target window, then to each parent in turn until one takes it.
    // A handle that belongs to no CWnd starts at the main window.
    CWnd* pWnd = CWnd::FromHandle(pMsg->hwnd);
    if (!pWnd)
        pWnd = m_pMainWnd;
    for (; pWnd; pWnd = pWnd->GetParent()) {
        if (pWnd->PreTranslateMessage(pMsg))
            return TRUE;
    }
    return FALSE;
}

void CWinApp::SetRegistryKey(LPCSTR lpszRegistryKey)
{
    m_strRegistryKey = lpszRegistryKey;
    m_pszRegistryKey = m_strRegistryKey;
    // Copies the name as it is now; a later change of the application's name doesn't reach the
    // profile name.
    m_strProfileName = AfxGetAppName();
    m_pszProfileName = m_strProfileName;
}

void CWinApp::LoadStdProfileSettings(UINT) {}

void CWinApp::AddDocTemplate(CDocTemplate* pTemplate)
{
    // Order matters: opening and File New use only the first template added.
    if (pTemplate)
        m_templates.emplace_back(pTemplate);
}

void CWinApp::ParseCommandLine(CCommandLineInfo& rCmdInfo)
{
    const QStringList args = QCoreApplication::instance() ? QCoreApplication::arguments() : QStringList();
    // Argument 0 is the program itself.
    for (qsizetype i = 1; i < args.size(); ++i) {
        const std::string strArg = framework::ToLocal(args[i]);
        // "-quiet" is passed on as the flag "quiet", while a lone "-" counts as a name. A leading
        // slash marks no flag, so "/home/a.avi" stays a path.
        const bool bFlag = strArg.size() > 1 && strArg[0] == '-';
        rCmdInfo.ParseParam(bFlag ? strArg.c_str() + 1 : strArg.c_str(), bFlag, i + 1 == args.size());
    }
}

BOOL CWinApp::ProcessShellCommand(CCommandLineInfo& rCmdInfo)
{
    switch (rCmdInfo.m_nShellCommand) {
    case CCommandLineInfo::FileNew:
        // The command is routed first, so a program's own ID_FILE_NEW handler takes precedence.
        // Neither way reports a result, hence success is judged by whether a main window exists.
        if (!OnCmdMsg(ID_FILE_NEW, CN_COMMAND, nullptr, nullptr))
            OnFileNew();
        return m_pMainWnd != nullptr;
    case CCommandLineInfo::FileOpen:
        return OpenDocumentFile(rCmdInfo.m_strFileName) != nullptr;
    case CCommandLineInfo::FileNothing:
    default:
        return TRUE;
    }
}

CDocument* CWinApp::OpenDocumentFile(LPCSTR lpszFileName)
{
    return m_templates.empty() ? nullptr : m_templates.front()->OpenDocumentFile(lpszFileName);
}

HCURSOR CWinApp::LoadStandardCursor(LPCSTR lpszCursorName) const { return ::LoadCursor(nullptr, lpszCursorName); }

void CWinApp::OnFileNew()
{
    if (!m_templates.empty())
        m_templates.front()->OpenDocumentFile(nullptr);
}

void CWinApp::OnFileOpen()
{
    CFileDialog dlg(TRUE, nullptr, nullptr, OFN_HIDEREADONLY | OFN_FILEMUSTEXIST, "All files|*.*||");
    if (dlg.DoModal() == IDOK)
        OpenDocumentFile(dlg.GetPathName());
}

void CWinApp::OnAppExit()
{
    if (m_pMainWnd)
        m_pMainWnd->SendMessage(WM_CLOSE);
}

CWinApp* AfxGetApp() { return g_pApp; }

CWnd* AfxGetMainWnd()
{
    CWinApp* pApp = AfxGetApp();
    return pApp ? pApp->m_pMainWnd : nullptr;
}

LPCSTR AfxGetAppName()
{
    CWinApp* pApp = AfxGetApp();
    // Falls back from the object's name to the string resource, then to an empty string, so the
    // result is not null.
    if (pApp && pApp->m_pszAppName)
        return pApp->m_pszAppName;
    const char* psz = LoadStringResource(AFX_IDS_APP_TITLE);
    return psz ? psz : "";
}

bool AfxHasDisplay(int argc, char** argv)
{
    const auto IsSet = [](const char* pszName) {
        const char* psz = std::getenv(pszName);
        return psz && *psz;
    };
    std::string strPlatform = IsSet("QT_QPA_PLATFORM") ? std::getenv("QT_QPA_PLATFORM") : "";
    bool bDisplayOption = false;
    // Stops before the last argument, since an option there has no value after it. A -platform
    // argument overrides the environment, and the last of several counts.
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "-platform") == 0)
            strPlatform = argv[i + 1];
        else if (std::strcmp(argv[i], "-display") == 0)
            bDisplayOption = true;
    }
    // The plugin's name may carry its options after a colon.
    strPlatform = strPlatform.substr(0, strPlatform.find(':'));
    // "offscreen:size" is cut to "offscreen" above and accepted here without looking for a
    // display.
    if (!strPlatform.empty() && strPlatform != "xcb")
        return true;
    if (bDisplayOption || IsSet("DISPLAY"))
        return true;
    // Wayland counts only when no platform was named; an explicit "xcb" needs an X display.
    return strPlatform.empty() && IsSet("WAYLAND_DISPLAY");
}

namespace {
void SayDisplayFailure(const char* pszDisplay)
{
    std::fprintf(stderr, "cannot open the display %s\n", pszDisplay);
}
// Starts with the default and returns to it when null is set, so there is always a function to
// call.
void (*g_fnDisplayFailure)(const char*) = SayDisplayFailure;
} // namespace

void AfxSetDisplayFailure(void (*fn)(const char* pszDisplay)) { g_fnDisplayFailure = fn ? fn : SayDisplayFailure; }

int AfxWinMain(int argc, char** argv)
{
    framework::FontConfigurationReader fonts;
    // Held until this function returns, so the QApplication is still alive when StopFramework
    // runs.
    const std::unique_ptr<QApplication> pQtApp = framework::StartWindowSystem(argc, argv, g_fnDisplayFailure);
    framework::StartFramework();
    fonts.Wait();
    CWinApp* pApp = AfxGetApp();
    // Stays 1 when the program defined no application object.
    int nResult = 1;
    if (pApp) {
        if (pApp->InitInstance()) {
            nResult = pApp->Run();
        } else {
            // A failed InitInstance may already have created a window. It is destroyed, and
            // ExitInstance still gets its call though Run does not.
            if (pApp->m_pMainWnd)
                pApp->m_pMainWnd->DestroyWindow();
            // A start that failed is a failure to the caller, whatever ExitInstance says.
            pApp->ExitInstance();
            nResult = 1;
        }
    }
    framework::StopFramework();
    return nResult;
}
