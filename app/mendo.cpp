// The application module: the application object, then the video state in its declaration
// order. Static objects of one file are constructed in the order they are defined, so theApp
// exists before the two name strings and is destroyed after them.
#include "app/mendo.h"

#include <new>

#include "app/aboutdlg.h"
#include "app/mainfrm.h"
#include "app/mendodoc.h"
#include "res/resource.h"
#include "view/mendoview.h"

CMendoApp theApp;

int g_nCurFrame = 0;
int g_nFrameCount = 0;
BOOL g_bVideoLoaded = 0;
int g_nFrameWidth = 0;
int g_nFrameHeight = 0;
int g_nPlayDelay = 0;
int g_nFilter = 0;
CString g_strVideoName;
CString g_strSaveName;
int g_nSkipFactor = 1;

BEGIN_MESSAGE_MAP(CMendoApp, CWinApp)
    ON_COMMAND(ID_APP_ABOUT, &CMendoApp::OnAppAbout)
    ON_COMMAND(ID_FILE_NEW, &CWinApp::OnFileNew)
    ON_COMMAND(ID_FILE_OPEN, &CWinApp::OnFileOpen)
END_MESSAGE_MAP()

// No name given: the framework takes the application's title from the string table ("Mendora").
CMendoApp::CMendoApp() = default;

CMendoApp::~CMendoApp() = default;

BOOL CMendoApp::InitInstance()
{
    InitCommonControls();
    CWinApp::InitInstance();
    SetRegistryKey("Mendora");
    LoadStdProfileSettings(0);

    CSingleDocTemplate* pDocTemplate = new (std::nothrow) CSingleDocTemplate(
        IDR_MAINFRAME, RUNTIME_CLASS(CMendoDoc), RUNTIME_CLASS(CMainFrame), RUNTIME_CLASS(CMendoView));
    if (!pDocTemplate)
        return FALSE;
    AddDocTemplate(pDocTemplate);

    CCommandLineInfo cmdInfo;
    ParseCommandLine(cmdInfo);
    if (!ProcessShellCommand(cmdInfo))
        return FALSE;

    m_pMainWnd->ShowWindow(SW_SHOW);
    m_pMainWnd->UpdateWindow();
    return TRUE;
}

void CMendoApp::OnAppAbout()
{
    CAboutDlg aboutDlg;
    aboutDlg.DoModal();
}
