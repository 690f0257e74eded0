/*
 * Implements the frame window around a view, with its control bars, menu and accelerators.
 * LoadFrame builds the Qt window from the resources under one ID; during creation OnCreate makes
 * the view, and InitialUpdateFrame later activates it, updates the document's views and shows the
 * frame. m_pViewActive decides which document the title names, where the focus goes and who sees a
 * command first. Moving or showing a bar ends in RecalcLayout, which fits the view to the client
 * area. The frame deletes itself in PostNcDestroy, so it must be created with new.
 */
#include "platform/framework/frame.h"

#include <QApplication>
#include <QMainWindow>
#include <QScreen>
#include <QToolBar>

#include <algorithm>

#include "platform/framework/app.h"
#include "platform/framework/bars.h"
#include "platform/framework/barwidgets.h"
#include "platform/framework/document.h"
#include "platform/framework/framewindow.h"
#include "platform/framework/keys.h"
#include "platform/framework/view.h"
#include "platform/framework/wndclass.h"
#include "res/winres.h"

IMPLEMENT_DYNCREATE(CFrameWnd, CWnd)

BEGIN_MESSAGE_MAP(CFrameWnd, CWnd)
    ON_COMMAND(ID_VIEW_TOOLBAR, &CFrameWnd::OnViewToolBar)
    ON_UPDATE_COMMAND_UI(ID_VIEW_TOOLBAR, &CFrameWnd::OnUpdateViewToolBar)
    ON_COMMAND(ID_VIEW_STATUS_BAR, &CFrameWnd::OnViewStatusBar)
    ON_UPDATE_COMMAND_UI(ID_VIEW_STATUS_BAR, &CFrameWnd::OnUpdateViewStatusBar)
END_MESSAGE_MAP()

namespace {

// The size of a frame created with CW_USEDEFAULT, within the screen's free area.
constexpr int kDefaultWidth = 1024;
constexpr int kDefaultHeight = 720;
constexpr double kMaxScreenShare = 0.9;

// Each dimension is capped on its own: with 1366x768 available the limits are 1229x691, so the
// frame becomes 1024x691. Without a primary screen the default size stands.
QSize DefaultFrameSize()
{
    QSize size(kDefaultWidth, kDefaultHeight);
    if (QScreen* pScreen = QGuiApplication::primaryScreen()) {
        const QSize avail = pScreen->availableSize();
        size = size.boundedTo(QSize(int(avail.width() * kMaxScreenShare), int(avail.height() * kMaxScreenShare)));
    }
    return size;
}

Qt::ToolBarArea AreaOfDockBar(UINT nDockBarID, DWORD dwBarStyle)
{
    switch (nDockBarID) {
    case AFX_IDW_DOCKBAR_TOP:
        return Qt::TopToolBarArea;
    case AFX_IDW_DOCKBAR_BOTTOM:
        return Qt::BottomToolBarArea;
    case AFX_IDW_DOCKBAR_LEFT:
        return Qt::LeftToolBarArea;
    case AFX_IDW_DOCKBAR_RIGHT:
        return Qt::RightToolBarArea;
    default:
        return framework::ToolBarAreaOfStyle(dwBarStyle);
    }
}

} // namespace

CFrameWnd::CFrameWnd() : m_nIDTracking(AFX_IDS_IDLEMESSAGE) {}

CFrameWnd::~CFrameWnd() = default;

// When this returns FALSE the frame has already been deleted, so the caller must neither use nor
// delete it. Menu, accelerators, icon and size are set up before the window is created.
BOOL CFrameWnd::LoadFrame(UINT nIDResource, DWORD dwDefaultStyle, CWnd* pParentWnd, CCreateContext* pContext)
{
    m_nIDResource = nIDResource;
    m_nIDHelp = nIDResource;
    m_strTitle = CString(ResourceSubString(LoadStringResource(nIDResource), 0));

    CREATESTRUCT cs{};
    cs.lpCreateParams = pContext;
    cs.hwndParent = pParentWnd ? pParentWnd->GetSafeHwnd() : nullptr;
    cs.x = CW_USEDEFAULT;
    cs.y = CW_USEDEFAULT;
    cs.cx = CW_USEDEFAULT;
    cs.cy = CW_USEDEFAULT;
    cs.style = LONG(dwDefaultStyle);
    cs.lpszName = m_strTitle;
    // An override may change cs here, position and size included. On refusal no window exists yet
    // whose destruction would lead to PostNcDestroy, so it is called directly.
    if (!PreCreateWindow(cs)) {
        PostNcDestroy();
        return FALSE;
    }

    auto* pWidget = new framework::FrameWidget;
    auto pWindow = std::make_unique<framework::FrameWindow>(pWidget);
    if (const MenuResource* pMenu = FindMenuResource(nIDResource))
        pWindow->BuildMenu(*pMenu, this);
    if (const AcceleratorTableResource* pTable = FindAcceleratorTable(nIDResource))
        m_hAccelTable = reinterpret_cast<HACCEL>(const_cast<AcceleratorTableResource*>(pTable));
    pWidget->setWindowIcon(framework::ToQIcon(framework::IconHandle(FindIconResource(nIDResource))));
    const QSize size = DefaultFrameSize();
    pWidget->resize(cs.cx == CW_USEDEFAULT || cs.cx <= 0 ? size.width() : cs.cx,
                    cs.cy == CW_USEDEFAULT || cs.cy <= 0 ? size.height() : cs.cy);
    if (cs.x != CW_USEDEFAULT && cs.y != CW_USEDEFAULT)
        pWidget->move(cs.x, cs.y);

    // A frame whose OnCreate failed has destroyed (and deleted) itself: no member is touched.
    if (!CreateFrameworkWindow(std::move(pWindow), cs, pParentWnd))
        return FALSE;
    OnUpdateFrameTitle(TRUE);
    return TRUE;
}

BOOL CFrameWnd::PreCreateWindow(CREATESTRUCT& cs)
{
    if (!cs.lpszClass)
        cs.lpszClass = AfxRegisterWndClass(CS_DBLCLKS, nullptr, GetSysColorBrush(COLOR_BTNFACE), nullptr);
    return TRUE;
}

// lpCreateParams is the pContext LoadFrame was given, so only a CCreateContext or null may be
// passed there. Returning -1 makes the creation fail.
int CFrameWnd::OnCreate(LPCREATESTRUCT lpCreateStruct)
{
    auto* pContext = static_cast<CCreateContext*>(lpCreateStruct ? lpCreateStruct->lpCreateParams : nullptr);
    if (!OnCreateClient(lpCreateStruct, pContext))
        return -1;
    return 0;
}

BOOL CFrameWnd::OnCreateClient(LPCREATESTRUCT, CCreateContext* pContext)
{
    if (pContext && pContext->m_pNewViewClass)
        return CreateView(pContext, AFX_IDW_PANE_FIRST) != nullptr;
    return TRUE;
}

// The view starts with an empty rectangle because RecalcLayout sizes it later, finding it by its
// ID. pContext goes along so that CView::OnCreate can attach the view to the current document. An
// object that is no CWnd is deleted here, as nothing else owns it.
CWnd* CFrameWnd::CreateView(CCreateContext* pContext, UINT nID)
{
    CObject* pObject = pContext->m_pNewViewClass->CreateObject();
    auto* pView = dynamic_cast<CWnd*>(pObject);
    if (!pView) {
        delete pObject;
        return nullptr;
    }
    // A view that fails to be created has deleted itself (PostNcDestroy).
    if (!pView->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 0, 0), this, nID, pContext))
        return nullptr;
    return pView;
}

// A document that refuses in SaveModified keeps the frame open. Otherwise OnCloseDocument destroys
// the frames of its views and then deletes the document, so neither this nor pDoc may be used
// afterwards.
void CFrameWnd::OnClose()
{
    CDocument* pDoc = GetActiveDocument();
    if (pDoc && !pDoc->SaveModified())
        return;
    if (pDoc) {
        // Closing the document closes its frames, this one among them.
        pDoc->OnCloseDocument();
        return;
    }
    DestroyWindow();
}

// The view is destroyed along with the frame and deletes itself, so the pointer is dropped before
// OnCmdMsg or GetActiveDocument could follow it.
void CFrameWnd::OnDestroy() { m_pViewActive = nullptr; }

void CFrameWnd::PostNcDestroy() { delete this; }

void CFrameWnd::OnSize(UINT, int, int) { RecalcLayout(); }

void CFrameWnd::RecalcLayout(BOOL)
{
    if (!m_hWnd)
        return;
    CWnd* pView = GetDlgItem(int(AFX_IDW_PANE_FIRST));
    if (!pView)
        return;
    CRect rc;
    GetClientRect(&rc);
    pView->MoveWindow(&rc);
}

void CFrameWnd::EnableDocking(DWORD dwDockStyle) { m_dwDockStyle |= dwDockStyle & CBRS_ALIGN_ANY; }

void CFrameWnd::DockControlBar(CControlBar* pBar, UINT nDockBarID, LPCRECT)
{
    framework::FrameWindow* pFrameWindow = framework::FrameWindowOf(this);
    auto* pToolBar = pBar && pBar->GetFrameworkWindow() ? qobject_cast<QToolBar*>(pBar->GetFrameworkWindow()->widget())
                                                          : nullptr;
    if (!pFrameWindow || !pToolBar)
        return;
    // isHidden tells whether the bar itself was hidden; isVisible would also be false while the
    // frame is not shown yet. The state is put back after docking.
    const bool bVisible = !pToolBar->isHidden();
    framework::DockToolBar(pToolBar);
    pFrameWindow->frameWidget()->addToolBar(AreaOfDockBar(nDockBarID, pBar->GetBarStyle()), pToolBar);
    pToolBar->setVisible(bVisible);
    framework::ApplyLayoutNow(pFrameWindow->frameWidget());
    RecalcLayout();
}

void CFrameWnd::FloatControlBar(CControlBar* pBar, CPoint point)
{
    framework::FrameWindow* pFrameWindow = framework::FrameWindowOf(this);
    auto* pToolBar = pBar && pBar->GetFrameworkWindow() ? qobject_cast<QToolBar*>(pBar->GetFrameworkWindow()->widget())
                                                          : nullptr;
    if (!pFrameWindow || !pToolBar || !pToolBar->isFloatable())
        return;
    framework::FloatToolBar(pToolBar, QPoint(point.x, point.y));
    framework::ApplyLayoutNow(pFrameWindow->frameWidget());
    RecalcLayout();
}

// Takes effect at once, whatever the last argument says, and serves any bar that has a widget, not
// just toolbars.
void CFrameWnd::ShowControlBar(CControlBar* pBar, BOOL bShow, BOOL)
{
    QWidget* pWidget = pBar && pBar->GetFrameworkWindow() ? pBar->GetFrameworkWindow()->widget() : nullptr;
    if (!pWidget)
        return;
    pWidget->setVisible(bShow != FALSE);
    if (framework::FrameWindow* pFrameWindow = framework::FrameWindowOf(this))
        framework::ApplyLayoutNow(pFrameWindow->frameWidget());
    RecalcLayout();
}

CControlBar* CFrameWnd::GetControlBar(UINT nID) const
{
    for (CControlBar* pBar : m_bars) {
        if (UINT(pBar->GetDlgCtrlID()) == nID)
            return pBar;
    }
    return nullptr;
}

// A bar is listed once, so an idle pass updates it once. The entries are plain pointers that
// GetControlBar follows, so a bar must be removed before it is deleted.
void CFrameWnd::AddControlBar(CControlBar* pBar)
{
    if (std::find(m_bars.begin(), m_bars.end(), pBar) == m_bars.end())
        m_bars.push_back(pBar);
}

void CFrameWnd::RemoveControlBar(CControlBar* pBar) { std::erase(m_bars, pBar); }

void CFrameWnd::SetActiveView(CView* pViewNew, BOOL)
{
    m_pViewActive = pViewNew;
    if (pViewNew && pViewNew->GetSafeHwnd())
        pViewNew->SetFocus();
}

CDocument* CFrameWnd::GetActiveDocument() const { return m_pViewActive ? m_pViewActive->GetDocument() : nullptr; }

// The active view comes first, since ActivateFrame and the title depend on it, and the views are
// updated before the frame is shown. The application's m_nCmdShow applies only to its main window,
// so m_pMainWnd must be set before this call; other frames pass -1, which ActivateFrame turns into
// SW_SHOW.
void CFrameWnd::InitialUpdateFrame(CDocument* pDoc, BOOL bMakeVisible)
{
    if (!m_pViewActive) {
        if (auto* pView = dynamic_cast<CView*>(GetDlgItem(int(AFX_IDW_PANE_FIRST))))
            SetActiveView(pView, FALSE);
    }
    if (pDoc) {
        for (CView* pView : pDoc->GetViews())
            pView->OnInitialUpdate();
    }
    if (bMakeVisible) {
        CWinApp* pApp = AfxGetApp();
        ActivateFrame(pApp && pApp->m_pMainWnd == this ? pApp->m_nCmdShow : -1);
    }
    OnUpdateFrameTitle(TRUE);
    RecalcLayout();
}

void CFrameWnd::ActivateFrame(int nCmdShow)
{
    ShowWindow(nCmdShow == -1 ? SW_SHOW : nCmdShow);
    if (framework::Window* pWindow = GetFrameworkWindow(); pWindow && pWindow->widget())
        pWindow->widget()->activateWindow();
    if (m_pViewActive)
        m_pViewActive->SetFocus();
}

// A frame without FWS_ADDTOTITLE owns its caption: the framework leaves it alone.
void CFrameWnd::OnUpdateFrameTitle(BOOL bAddToTitle)
{
    if (!(GetStyle() & FWS_ADDTOTITLE))
        return;
    // With the document title "clip.avi" and the frame title "Player" the caption is "clip.avi -
    // Player"; without an active document, or with an untitled one, it is just "Player".
    CDocument* pDoc = GetActiveDocument();
    if (bAddToTitle && (GetStyle() & FWS_ADDTOTITLE) && pDoc && !pDoc->GetTitle().IsEmpty())
        SetWindowText(pDoc->GetTitle() + " - " + m_strTitle);
    else
        SetWindowText(m_strTitle);
}

// Leaves m_nIDLastMessage alone, so the idle pass overwrites this text only once the tracked
// prompt differs from the last one recorded. Without a status bar the text is dropped.
void CFrameWnd::SetMessageText(LPCSTR lpszText)
{
    if (auto* pStatus = dynamic_cast<CStatusBar*>(GetControlBar(AFX_IDW_STATUS_BAR)))
        pStatus->SetPaneText(0, lpszText);
}

void CFrameWnd::SetMessageText(UINT nID)
{
    SetMessageText(CString(ResourceSubString(LoadStringResource(nID), 0)));
    m_nIDLastMessage = nID;
}

void CFrameWnd::SetTrackedCommand(UINT nID)
{
    m_nIDTracking = nID;
    // A highlighted item shows its prompt at once; "Ready" comes back with the idle pass.
    if (nID != AFX_IDS_IDLEMESSAGE)
        SetMessageText(nID);
}

// 0 differs from any non-zero prompt ID, so the next idle pass writes the tracked prompt over the
// custom text.
void CFrameWnd::NoteCustomMessage() { m_nIDLastMessage = 0; }

void CFrameWnd::OnIdleUpdate()
{
    // A copy is walked, because an update handler may add or remove bars and so change m_bars.
    for (CControlBar* pBar : std::vector<CControlBar*>(m_bars)) {
        if (auto* pToolBar = dynamic_cast<CToolBar*>(pBar))
            pToolBar->OnUpdateCmdUI(this, TRUE);
    }
    if (m_nIDTracking != m_nIDLastMessage)
        SetMessageText(m_nIDTracking);
}

void CFrameWnd::UpdateCommandUI(CCmdUI& state) { state.DoUpdate(this, TRUE); }

// The order is the active view, which passes on to its document, then the frame's own message map,
// then the application. The first to handle the command ends the search, so a view can take over a
// command the frame handles too.
BOOL CFrameWnd::OnCmdMsg(UINT nID, int nCode, CCmdUI* pCmdUI, AFX_CMDHANDLERINFO* pHandlerInfo)
{
    if (m_pViewActive && m_pViewActive->OnCmdMsg(nID, nCode, pCmdUI, pHandlerInfo))
        return TRUE;
    if (CWnd::OnCmdMsg(nID, nCode, pCmdUI, pHandlerInfo))
        return TRUE;
    CWinApp* pApp = AfxGetApp();
    return pApp && pApp->OnCmdMsg(nID, nCode, pCmdUI, pHandlerInfo);
}

// Only key presses are matched, with Alt combinations arriving as WM_SYSKEYDOWN. Without a table
// or a match, FALSE lets the key go on as ordinary input.
BOOL CFrameWnd::PreTranslateMessage(MSG* pMsg)
{
    if (!m_hAccelTable || (pMsg->message != WM_KEYDOWN && pMsg->message != WM_SYSKEYDOWN))
        return FALSE;
    const auto* pTable = reinterpret_cast<const AcceleratorTableResource*>(m_hAccelTable);
    const WORD nCmd = framework::MatchAccelerator(*pTable, pMsg->wParam, pMsg->lParam);
    if (nCmd == 0)
        return FALSE;
    // Sent as an accelerator command (code 1): its rule runs first, and a disabled command is
    // dropped. Either way the key is used up.
    SendMessage(WM_COMMAND, MAKEWPARAM(nCmd, 1), 0);
    return TRUE;
}

// Reads the same WS_VISIBLE bit as UpdateBarCheck, so the check mark and the toggle agree. An ID
// without a bar does nothing.
void CFrameWnd::ToggleBar(UINT nID)
{
    if (CControlBar* pBar = GetControlBar(nID))
        ShowControlBar(pBar, (pBar->GetStyle() & WS_VISIBLE) == 0, FALSE);
}

// Without a bar of this ID the item is disabled and unchecked.
void CFrameWnd::UpdateBarCheck(UINT nID, CCmdUI* pCmdUI) const
{
    CControlBar* pBar = GetControlBar(nID);
    pCmdUI->Enable(pBar != nullptr);
    pCmdUI->SetCheck(pBar && (pBar->GetStyle() & WS_VISIBLE) ? 1 : 0);
}

void CFrameWnd::OnViewToolBar() { ToggleBar(AFX_IDW_TOOLBAR); }

void CFrameWnd::OnUpdateViewToolBar(CCmdUI* pCmdUI) { UpdateBarCheck(AFX_IDW_TOOLBAR, pCmdUI); }

void CFrameWnd::OnViewStatusBar() { ToggleBar(AFX_IDW_STATUS_BAR); }

void CFrameWnd::OnUpdateViewStatusBar(CCmdUI* pCmdUI) { UpdateBarCheck(AFX_IDW_STATUS_BAR, pCmdUI); }
