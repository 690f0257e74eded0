// CFrameWnd: the main window, with its menu, accelerators, bars and the view as its client.
//
// The frame's client area holds the view and any other child windows (the program's slider)
// as plain children; the bars live around it. RecalcLayout runs on every size change and every
// bar change (shown, hidden, docked elsewhere, floated); the base places the view over the whole
// client area.
#pragma once

#include <vector>

#include "platform/framework/wnd.h"
#include "platform/win32/afxres.h"

class CControlBar;
class CDocument;
class CDocTemplate;
class CView;

// Frame style: put the document's name into the caption.
inline constexpr DWORD FWS_ADDTOTITLE = 0x00008000;

// Bar styles: the side a bar docks to or may dock to, its borders and behaviour.
inline constexpr DWORD CBRS_ALIGN_LEFT = 0x1000;
inline constexpr DWORD CBRS_ALIGN_TOP = 0x2000;
inline constexpr DWORD CBRS_ALIGN_RIGHT = 0x4000;
inline constexpr DWORD CBRS_ALIGN_BOTTOM = 0x8000;
inline constexpr DWORD CBRS_ALIGN_ANY = 0xF000;
inline constexpr DWORD CBRS_BORDER_TOP = 0x0200;
inline constexpr DWORD CBRS_BORDER_BOTTOM = 0x0800;
inline constexpr DWORD CBRS_TOOLTIPS = 0x0010;
inline constexpr DWORD CBRS_FLYBY = 0x0020;
inline constexpr DWORD CBRS_SIZE_DYNAMIC = 0x0004;
inline constexpr DWORD CBRS_GRIPPER = 0x00400000;
inline constexpr DWORD CBRS_TOP = CBRS_ALIGN_TOP | CBRS_BORDER_BOTTOM;
inline constexpr DWORD CBRS_BOTTOM = CBRS_ALIGN_BOTTOM | CBRS_BORDER_TOP;

// Dock bar ids for DockControlBar: which side.
inline constexpr UINT AFX_IDW_DOCKBAR_TOP = 0xE81B;
inline constexpr UINT AFX_IDW_DOCKBAR_LEFT = 0xE81C;
inline constexpr UINT AFX_IDW_DOCKBAR_RIGHT = 0xE81D;
inline constexpr UINT AFX_IDW_DOCKBAR_BOTTOM = 0xE81E;

// What a document template hands a new frame, so the frame can create the view.
struct CCreateContext {
    const CRuntimeClass* m_pNewViewClass = nullptr;
    CDocument* m_pCurrentDoc = nullptr;
    CDocTemplate* m_pNewDocTemplate = nullptr;
    CView* m_pLastView = nullptr;
    CFrameWnd* m_pCurrentFrame = nullptr;
};

class CFrameWnd : public CWnd {
    DECLARE_DYNCREATE(CFrameWnd)

public:
    CFrameWnd();
    ~CFrameWnd() override;

    // Creates the frame from resource set nIDResource: the caption (the first field of the
    // string), the menu, the accelerator table and the icon. PreCreateWindow sees
    // dwDefaultStyle; OnCreate then creates the view from pContext.
    virtual BOOL LoadFrame(UINT nIDResource, DWORD dwDefaultStyle = WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE,
                           CWnd* pParentWnd = nullptr, CCreateContext* pContext = nullptr);
    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    int OnCreate(LPCREATESTRUCT lpCreateStruct) override;
    // Destroys the frame; when it is the main window, the main loop ends.
    void OnClose() override;
    void OnDestroy() override;
    void PostNcDestroy() override;  // a frame deletes itself
    void OnSize(UINT nType, int cx, int cy) override;

    // Places the bars and gives the view (child id AFX_IDW_PANE_FIRST) the rest of the client
    // area.
    virtual void RecalcLayout(BOOL bNotify = TRUE);

    // Sides bars may dock to.
    void EnableDocking(DWORD dwDockStyle);
    // Docks the bar at nDockBarID's side (0: the side of the bar's CBRS_ALIGN_ style), after the
    // bars already there.
    void DockControlBar(CControlBar* pBar, UINT nDockBarID = 0, LPCRECT lpRect = nullptr);
    void FloatControlBar(CControlBar* pBar, CPoint point);
    // Shows or hides the bar; the layout follows at once (bDelay is not needed and ignored).
    void ShowControlBar(CControlBar* pBar, BOOL bShow, BOOL bDelay);
    // The first bar with the id.
    CControlBar* GetControlBar(UINT nID) const;

    CView* GetActiveView() const { return m_pViewActive; }
    void SetActiveView(CView* pViewNew, BOOL bNotify = TRUE);
    CDocument* GetActiveDocument() const;
    virtual void InitialUpdateFrame(CDocument* pDoc, BOOL bMakeVisible);
    virtual void ActivateFrame(int nCmdShow = -1);
    virtual void OnUpdateFrameTitle(BOOL bAddToTitle);

    // The text of the status bar's message pane.
    void SetMessageText(LPCSTR lpszText);
    void SetMessageText(UINT nID);

    // Routes a command: the active view (and its document), this frame, the application.
    BOOL OnCmdMsg(UINT nID, int nCode, CCmdUI* pCmdUI, AFX_CMDHANDLERINFO* pHandlerInfo) override;
    // In the main loop, keys that match the accelerator table become commands.
    BOOL PreTranslateMessage(MSG* pMsg) override;

    // The caption from the resource string.
    CString m_strTitle;
    // The accelerator table of the resource set (points at the resource), or nullptr.
    HACCEL m_hAccelTable = nullptr;
    UINT m_nIDHelp = 0;

    // Bars register themselves with their frame when they are created.
    void AddControlBar(CControlBar* pBar);
    void RemoveControlBar(CControlBar* pBar);
    // The idle pass: toolbar buttons run their update rules, the status bar shows the prompt
    // of the tracked command or "Ready".
    virtual void OnIdleUpdate();
    // The command whose prompt the status bar shows: a highlighted menu item or the toolbar
    // button under the mouse; AFX_IDS_IDLEMESSAGE when there is none.
    void SetTrackedCommand(UINT nID);
    // The program wrote its own text into the message pane; the next idle pass replaces it.
    void NoteCustomMessage();
    // Runs the command's update rule on this frame's route: what a menu item or a toolbar button
    // shows, and whether its command may be carried out.
    void UpdateCommandUI(CCmdUI& state);

protected:
    virtual BOOL OnCreateClient(LPCREATESTRUCT lpcs, CCreateContext* pContext);
    CWnd* CreateView(CCreateContext* pContext, UINT nID = AFX_IDW_PANE_FIRST);

    afx_msg void OnViewToolBar();
    afx_msg void OnUpdateViewToolBar(CCmdUI* pCmdUI);
    afx_msg void OnViewStatusBar();
    afx_msg void OnUpdateViewStatusBar(CCmdUI* pCmdUI);

    DECLARE_MESSAGE_MAP()

private:
    void ToggleBar(UINT nID);
    void UpdateBarCheck(UINT nID, CCmdUI* pCmdUI) const;

    CView* m_pViewActive = nullptr;
    UINT m_nIDTracking;
    UINT m_nIDLastMessage = 0;
    UINT m_nIDResource = 0;
    DWORD m_dwDockStyle = 0;
    std::vector<CControlBar*> m_bars;
};
