// The application object, document templates and the command line.
//
// The program defines one static object of a CWinApp subclass. The framework's main
// (AfxWinMain) starts the window system, runs InitInstance once, then Run: the main loop, until
// the main window is destroyed.
#pragma once

#include <memory>
#include <vector>

#include "platform/framework/cmdtarget.h"
#include "platform/framework/frame.h"
#include "platform/framework/winuser.h"
#include "platform/win32/cstring.h"

class CDocument;
class CView;
class CWinApp;

// A document template: the resource set and the document, frame and view classes it creates.
class CDocTemplate : public CCmdTarget {
    DECLARE_DYNAMIC(CDocTemplate)

public:
    ~CDocTemplate() override;

    // The fields of the template's string (resource nIDResource), separated by newlines.
    enum DocStringIndex {
        windowTitle,
        docName,
        fileNewName,
        filterName,
        filterExt,
        regFileTypeId,
        regFileTypeName,
    };
    virtual BOOL GetDocString(CString& rString, DocStringIndex index) const;

    // File New (lpszPathName nullptr) or opening a file. nullptr when it failed.
    virtual CDocument* OpenDocumentFile(LPCSTR lpszPathName, BOOL bMakeVisible = TRUE) = 0;
    virtual CDocument* CreateNewDocument();
    virtual CFrameWnd* CreateNewFrame(CDocument* pDoc, CFrameWnd* pOther);
    virtual void InitialUpdateFrame(CFrameWnd* pFrame, CDocument* pDoc, BOOL bMakeVisible = TRUE);

    UINT m_nIDResource;
    const CRuntimeClass* m_pDocClass;
    const CRuntimeClass* m_pFrameClass;
    const CRuntimeClass* m_pViewClass;

protected:
    CDocTemplate(UINT nIDResource, const CRuntimeClass* pDocClass, const CRuntimeClass* pFrameClass,
                 const CRuntimeClass* pViewClass);
};

// One document with one frame and one view. File New reuses the document.
class CSingleDocTemplate : public CDocTemplate {
    DECLARE_DYNAMIC(CSingleDocTemplate)

public:
    CSingleDocTemplate(UINT nIDResource, const CRuntimeClass* pDocClass, const CRuntimeClass* pFrameClass,
                       const CRuntimeClass* pViewClass);
    ~CSingleDocTemplate() override;

    CDocument* OpenDocumentFile(LPCSTR lpszPathName, BOOL bMakeVisible = TRUE) override;
    CDocument* GetDocument() const { return m_pOnlyDoc; }
    void RemoveDocument(CDocument* pDoc);

protected:
    CDocument* m_pOnlyDoc = nullptr;
};

class CCommandLineInfo {
public:
    CCommandLineInfo() = default;
    virtual ~CCommandLineInfo() = default;

    // One argument, without its leading '-' or '/' when bFlag.
    virtual void ParseParam(const char* pszParam, BOOL bFlag, BOOL bLast);

    enum { FileNew, FileOpen, FileNothing } m_nShellCommand = FileNew;
    CString m_strFileName;
};

class CWinApp : public CCmdTarget {
public:
    // lpszAppName nullptr: the application's name is string AFX_IDS_APP_TITLE.
    explicit CWinApp(LPCSTR lpszAppName = nullptr);
    ~CWinApp() override;

    virtual BOOL InitInstance();
    // The main loop: runs until the main window is destroyed; returns ExitInstance's result.
    virtual int Run();
    virtual int ExitInstance();
    virtual BOOL PreTranslateMessage(MSG* pMsg);

    // The main window; set by the document template when it creates the frame.
    CWnd* m_pMainWnd = nullptr;
    LPCSTR m_pszAppName = nullptr;
    LPCSTR m_pszExeName = nullptr;
    LPCSTR m_pszRegistryKey = nullptr;
    LPCSTR m_pszProfileName = nullptr;
    int m_nCmdShow = SW_SHOWNORMAL;

    // Settings live under the current user's software key lpszRegistryKey, in the sub-key named
    // after the application.
    void SetRegistryKey(LPCSTR lpszRegistryKey);
    // Loads the standard settings. The framework keeps no recent-file list, which is what the
    // program asks for with 0 entries.
    void LoadStdProfileSettings(UINT nMaxMRU = 4);
    // The application owns the template from now on.
    void AddDocTemplate(CDocTemplate* pTemplate);
    // Fills rCmdInfo from the program's arguments (those the window system did not take).
    void ParseCommandLine(CCommandLineInfo& rCmdInfo);
    // File New or opening the named file; FALSE when that failed.
    BOOL ProcessShellCommand(CCommandLineInfo& rCmdInfo);
    virtual CDocument* OpenDocumentFile(LPCSTR lpszFileName);

    HCURSOR LoadStandardCursor(LPCSTR lpszCursorName) const;

    // The framework's commands: File New, File Open (a file dialog, then OpenDocumentFile) and
    // Exit (WM_CLOSE to the main window, so it goes through the frame's close rules).
    afx_msg void OnFileNew();
    afx_msg void OnFileOpen();
    afx_msg void OnAppExit();

    DECLARE_MESSAGE_MAP()

private:
    CString m_strAppName;
    CString m_strExeName;
    CString m_strRegistryKey;
    CString m_strProfileName;
    std::vector<std::unique_ptr<CDocTemplate>> m_templates;
};

CWinApp* AfxGetApp();
// The application's main window, or nullptr.
CWnd* AfxGetMainWnd();
LPCSTR AfxGetAppName();

// The framework's main: starts the window system with the arguments, runs InitInstance of the
// program's application object and then its Run. Returns Run's exit code, or 1 when InitInstance
// failed.
int AfxWinMain(int argc, char** argv);
// What AfxWinMain does when the window system cannot open the display it was given (a DISPLAY
// with no server there, a dead Wayland socket): fn is called with the display's name, and the
// process ends with 1. Without one, a line "cannot open the display NAME" goes to standard error.
void AfxSetDisplayFailure(void (*fn)(const char* pszDisplay));
// Whether the window system has a display to start on: a platform chosen with -platform or
// QT_QPA_PLATFORM other than X11 is taken at its word; X11 needs DISPLAY or -display, and with
// neither Wayland's WAYLAND_DISPLAY will do.
bool AfxHasDisplay(int argc, char** argv);
