#include "app/mainfrm.h"

#include "res/resource.h"

namespace {

constexpr DWORD kToolBarStyle = WS_CHILD | WS_VISIBLE | CBRS_ALIGN_TOP | CBRS_BORDER_BOTTOM | CBRS_GRIPPER |
                                CBRS_TOOLTIPS | CBRS_FLYBY | CBRS_SIZE_DYNAMIC;
static_assert(kToolBarStyle == 0x50402834);
constexpr DWORD kStatusBarStyle = WS_CHILD | WS_VISIBLE | CBRS_ALIGN_BOTTOM | CBRS_BORDER_TOP;
static_assert(kStatusBarStyle == 0x50008200);
constexpr DWORD kSliderStyle = WS_CHILD | WS_VISIBLE | WS_TABSTOP | TBS_AUTOTICKS;
static_assert(kSliderStyle == 0x50010001);

// The slider's strip is this many horizontal scroll bars high.
constexpr int kSliderScrollBars = 2;

// One stretching message pane: prompts and "Ready", no key-state panes.
constexpr UINT indicators[] = {
    ID_SEPARATOR,
};

} // namespace

IMPLEMENT_DYNCREATE(CMainFrame, CFrameWnd)

BEGIN_MESSAGE_MAP(CMainFrame, CFrameWnd)
    ON_COMMAND(ID_VIEW_VIDEOTOOLBAR, &CMainFrame::OnViewVideoToolbar)
    ON_UPDATE_COMMAND_UI(ID_VIEW_VIDEOTOOLBAR, &CMainFrame::OnUpdateViewVideoToolbar)
END_MESSAGE_MAP()

CMainFrame::CMainFrame() : m_bPlaying(0) {}

CMainFrame::~CMainFrame() = default;

int CMainFrame::OnCreate(LPCREATESTRUCT lpCreateStruct)
{
    if (CFrameWnd::OnCreate(lpCreateStruct) == -1)
        return -1;

    if (!CreateToolBar(m_wndToolBar, IDR_MAINFRAME)) {
        TRACE("Failed to create toolbar\n");
        return -1;
    }
    if (!CreateToolBar(m_wndVideoToolBar, IDR_VIDEOTOOLBAR)) {
        TRACE("Failed to create vtoolbar\n");
        return -1;
    }
    if (!m_wndStatusBar.Create(this, kStatusBarStyle, AFX_IDW_STATUS_BAR) ||
        !m_wndStatusBar.SetIndicators(indicators, 1)) {
        TRACE("Failed to create status bar\n");
        return -1;
    }
    CRect rc(0, 0, 0, 0);
    if (!m_wndSlider.Create(kSliderStyle, rc, this, IDC_FRAME_SLIDER)) {
        TRACE("Failed to create slider bar\n");
        return -1;
    }
    // The user's moves of the thumb go to the view, which shows the frame they reach at once.
    m_wndSlider.SetOwner(GetDlgItem(int(AFX_IDW_PANE_FIRST)));

    DockToolBar(m_wndToolBar, "Standart Toolbar");
    DockToolBar(m_wndVideoToolBar, "Video Toolbar");
    return 0;
}

// Both toolbars carry the same bar id, so View > Toolbar acts on the first, the standard one.
BOOL CMainFrame::CreateToolBar(CToolBar& bar, UINT nIDResource)
{
    return bar.CreateEx(this, TBSTYLE_FLAT, kToolBarStyle, CRect(0, 0, 0, 0), AFX_IDW_TOOLBAR) &&
           bar.LoadToolBar(nIDResource);
}

// Docks the bar at the top, after the bars already there; the caption is what it shows while
// it floats.
void CMainFrame::DockToolBar(CToolBar& bar, LPCSTR lpszCaption)
{
    bar.EnableDocking(CBRS_ALIGN_ANY);
    EnableDocking(CBRS_ALIGN_ANY);
    DockControlBar(&bar);
    bar.SetWindowText(lpszCaption);
}

// The caption stays the template's title: the document's name never goes into it.
BOOL CMainFrame::PreCreateWindow(CREATESTRUCT& cs)
{
    if (!CFrameWnd::PreCreateWindow(cs))
        return FALSE;
    cs.style &= ~LONG(FWS_ADDTOTITLE);
    return TRUE;
}

// The base gives the view everything the bars leave; the slider takes a strip off the view's
// bottom, as wide as the view. The base recomputes the view from scratch each time, so the cut
// does not add up over repeated layouts.
void CMainFrame::RecalcLayout(BOOL bNotify)
{
    CFrameWnd::RecalcLayout(bNotify);
    CView* pView = GetActiveView();
    if (!pView || !m_wndSlider.GetSafeHwnd())
        return;

    CRect rect;
    pView->GetWindowRect(&rect);
    ScreenToClient(&rect);
    const int nStrip = kSliderScrollBars * GetSystemMetrics(SM_CYHSCROLL);
    rect.bottom -= nStrip;
    // A frame too low for the strip gives the view no height rather than a negative one.
    if (rect.bottom < rect.top)
        rect.bottom = rect.top;
    pView->MoveWindow(&rect);

    rect.top = rect.bottom;
    rect.bottom = rect.top + nStrip;
    m_wndSlider.MoveWindow(&rect);
}

void CMainFrame::OnViewVideoToolbar()
{
    const BOOL bVisible = (m_wndVideoToolBar.GetStyle() & WS_VISIBLE) != 0;
    ShowControlBar(&m_wndVideoToolBar, !bVisible, FALSE);
}

void CMainFrame::OnUpdateViewVideoToolbar(CCmdUI* pCmdUI)
{
    pCmdUI->SetCheck((m_wndVideoToolBar.GetStyle() & WS_VISIBLE) != 0 ? 1 : 0);
}

// Closing while a video plays would destroy the view under its play loop, so it is refused.
void CMainFrame::OnClose()
{
    if (m_bPlaying) {
        MessageBox("Stop to play bitmap sequence!", "Warning", MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    if (MessageBox("Do you want to exit?", "Exit", MB_YESNO | MB_ICONINFORMATION) == IDYES) {
        m_bPlaying = 0;
        CFrameWnd::OnClose();
    }
}

void CMainFrame::ShowProgressText(LPCSTR lpszText)
{
    if (m_wndStatusBar.GetSafeHwnd())
        m_wndStatusBar.SetPaneText(0, lpszText, TRUE);
}

void CMainFrame::ShowReadyText()
{
    const char* pszReady = LoadStringResource(AFX_IDS_IDLEMESSAGE);
    ShowProgressText(pszReady ? pszReady : "");
}

void CMainFrame::AssertValid() const { CFrameWnd::AssertValid(); }

void CMainFrame::Dump(CDumpContext& dc) const { CFrameWnd::Dump(dc); }
