/*
 * Carries the small application that the framework tests drive, and the fixture that starts and
 * ends it around each test. Commands travel through the message maps to handlers that add a line
 * to g_state.log, which the tests read back, while the Save and Stop rules and the play and paint
 * hooks take their answers from the same g_state. SetUp builds the document, frame and view
 * through a template, lets the program settle and then clears the log. TearDown destroys the frame
 * before it releases the application, and resets g_state last.
 */
#include "tests/framework/testapp.h"

TestState g_state;

IMPLEMENT_DYNCREATE(CTestDoc, CDocument)
BEGIN_MESSAGE_MAP(CTestDoc, CDocument)
    ON_COMMAND(ID_EDIT_PLAY, &CTestDoc::OnPlay)
    ON_COMMAND(ID_EDIT_STOP, &CTestDoc::OnStop)
END_MESSAGE_MAP()

IMPLEMENT_DYNCREATE(CTestView, CView)
BEGIN_MESSAGE_MAP(CTestView, CView)
    ON_COMMAND(ID_EDIT_PLAY, &CTestView::OnPlay)
    ON_COMMAND(ID_FILE_OPEN, &CTestView::OnOpen)
    ON_COMMAND(ID_EDIT_NEXT, &CTestView::OnNext)
    ON_COMMAND(ID_FILE_SAVE, &CTestView::OnSave)
    ON_UPDATE_COMMAND_UI(ID_FILE_SAVE, &CTestView::OnUpdateSave)
    ON_COMMAND(ID_VIDEO_STOP, &CTestView::OnVideoStop)
    ON_UPDATE_COMMAND_UI(ID_VIDEO_STOP, &CTestView::OnUpdateVideoStop)
    ON_COMMAND(ID_VIDEO_PLAY, &CTestView::OnVideoPlay)
END_MESSAGE_MAP()

void CTestView::OnPaint()
{
    // As in MFC, the CPaintDC begins and ends the paint, so it is made even when no hook is set;
    // otherwise the area would stay marked as needing paint.
    CPaintDC dc(this);
    if (g_state.fnPaint)
        g_state.fnPaint(dc);
}

void CTestView::OnHScroll(UINT nSBCode, UINT nPos, CScrollBar*)
{
    g_state.log.push_back("view:hscroll " + std::to_string(nSBCode) + " " + std::to_string(nPos));
}

LRESULT CTestView::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // Messages from WM_USER up to but not including WM_APP are logged by their distance from
    // WM_USER, so WM_USER + 7 gives "view:user7", and they end here. The rest, commands included,
    // must reach the base class to be routed.
    if (message >= WM_USER && message < WM_APP) {
        g_state.log.push_back("view:user" + std::to_string(message - WM_USER));
        return 0;
    }
    return CView::WindowProc(message, wParam, lParam);
}

BOOL CTestView::PreCreateWindow(CREATESTRUCT& cs)
{
    // A system colour passed as a class brush is its index plus 1, so that index 0 is not taken
    // for no brush. The class has to be in cs before the base class sees it.
    cs.lpszClass = AfxRegisterWndClass(0, AfxGetApp()->LoadStandardCursor(IDC_ARROW),
                                       reinterpret_cast<HBRUSH>(std::intptr_t(COLOR_BTNSHADOW + 1)), nullptr);
    return CView::PreCreateWindow(cs);
}

IMPLEMENT_DYNCREATE(CTestFrame, CFrameWnd)
BEGIN_MESSAGE_MAP(CTestFrame, CFrameWnd)
    ON_COMMAND(ID_EDIT_PLAY, &CTestFrame::OnPlay)
    ON_COMMAND(ID_EDIT_STOP, &CTestFrame::OnStop)
    ON_COMMAND(ID_EDIT_REPEAT, &CTestFrame::OnRepeat)
END_MESSAGE_MAP()

int CTestFrame::OnCreate(LPCREATESTRUCT lpCreateStruct)
{
    // Returning -1 from here makes the creation of the frame fail.
    if (CFrameWnd::OnCreate(lpCreateStruct) == -1)
        return -1;
    constexpr DWORD dwBarStyle = WS_CHILD | WS_VISIBLE | CBRS_ALIGN_TOP | CBRS_BORDER_BOTTOM | CBRS_GRIPPER |
                                 CBRS_TOOLTIPS | CBRS_FLYBY | CBRS_SIZE_DYNAMIC;
    if (!m_wndToolBar.CreateEx(this, TBSTYLE_FLAT, dwBarStyle, CRect(0, 0, 0, 0), AFX_IDW_TOOLBAR) ||
        !m_wndToolBar.LoadToolBar(IDR_MAINFRAME))
        return -1;
    if (!m_wndVideoToolBar.CreateEx(this, TBSTYLE_FLAT, dwBarStyle, CRect(0, 0, 0, 0), AFX_IDW_TOOLBAR) ||
        !m_wndVideoToolBar.LoadToolBar(IDR_VIDEOTOOLBAR))
        return -1;
    // A single ID_SEPARATOR pane is the plain text pane, where prompts appear.
    static const UINT indicators[] = {ID_SEPARATOR};
    if (!m_wndStatusBar.Create(this, WS_CHILD | WS_VISIBLE | CBRS_ALIGN_BOTTOM | CBRS_BORDER_TOP, AFX_IDW_STATUS_BAR) ||
        !m_wndStatusBar.SetIndicators(indicators, 1))
        return -1;
    // The slider starts with an empty rectangle; RecalcLayout gives it its place.
    CRect rc(0, 0, 0, 0);
    if (!m_wndSlider.Create(WS_CHILD | WS_VISIBLE | WS_TABSTOP | TBS_AUTOTICKS, rc, this, IDC_FRAME_SLIDER))
        return -1;
    m_wndToolBar.EnableDocking(CBRS_ALIGN_ANY);
    // Both the bar and the frame must allow docking before DockControlBar is called.
    EnableDocking(CBRS_ALIGN_ANY);
    DockControlBar(&m_wndToolBar);
    m_wndToolBar.SetWindowText("Standard");
    m_wndVideoToolBar.EnableDocking(CBRS_ALIGN_ANY);
    DockControlBar(&m_wndVideoToolBar);
    m_wndVideoToolBar.SetWindowText("Video");
    return 0;
}

namespace {
constexpr int kSliderHeight = 30;
} // namespace

// The framework's layout, counted. The slider only needs a place to be worked: a strip of its own
// across the top of the client area, the view under it. (The program places its slider its own
// way; that is the program's test.)
void CTestFrame::RecalcLayout(BOOL bNotify)
{
    // The base class lays out first, because the moves below replace the place it gave the view.
    CFrameWnd::RecalcLayout(bNotify);
    ++g_state.nRecalcLayouts;
    CView* pView = GetActiveView();
    // A layout can be asked for before the view or slider exists; it is counted but places nothing
    // of its own.
    if (!pView || !m_wndSlider.GetSafeHwnd())
        return;
    CRect rcClient;
    GetClientRect(&rcClient);
    // The strip never exceeds the client height, so the view's height cannot go negative: 400
    // gives 30 and 370, 20 gives 20 and 0.
    const int nStrip = std::min(kSliderHeight, int(rcClient.Height()));
    m_wndSlider.MoveWindow(0, 0, rcClient.Width(), nStrip);
    pView->MoveWindow(0, nStrip, rcClient.Width(), rcClient.Height() - nStrip);
}

BEGIN_MESSAGE_MAP(CTestApp, CWinApp)
    ON_COMMAND(ID_FILE_NEW, &CWinApp::OnFileNew)
    ON_COMMAND(ID_EDIT_PLAY, &CTestApp::OnPlay)
    ON_COMMAND(ID_EDIT_STOP, &CTestApp::OnStop)
    ON_COMMAND(ID_EDIT_REPEAT, &CTestApp::OnRepeat)
    ON_COMMAND(ID_EDIT_PREVIOUS, &CTestApp::OnPrevious)
END_MESSAGE_MAP()

void FrameworkTest::SetUp()
{
    framework::test::InitApplication();
    // Reset before the program is made, since starting it already runs layouts and rules that
    // write here.
    g_state = TestState{};
    m_pApp = std::make_unique<CTestApp>();
    m_pApp->AddDocTemplate(new CSingleDocTemplate(IDR_MAINFRAME, RUNTIME_CLASS(CTestDoc), RUNTIME_CLASS(CTestFrame),
                                                  RUNTIME_CLASS(CTestView)));
    // Left unparsed, the command line info asks for File New, which creates the document, frame
    // and view.
    CCommandLineInfo cmdInfo;
    ASSERT_TRUE(m_pApp->ProcessShellCommand(cmdInfo));
    m_pFrame = DYNAMIC_DOWNCAST(CTestFrame, m_pApp->m_pMainWnd);
    ASSERT_NE(m_pFrame, nullptr);
    m_hFrame = m_pFrame->GetSafeHwnd();
    m_pView = DYNAMIC_DOWNCAST(CTestView, m_pFrame->GetActiveView());
    ASSERT_NE(m_pView, nullptr);
    m_pFrame->ShowWindow(SW_SHOW);
    m_pFrame->UpdateWindow();
    // The idle pass brings the buttons in line with the default rules. The log is cleared after
    // it, so a test sees only its own entries.
    framework::test::RunUntilIdle();
    g_state.log.clear();
}

void FrameworkTest::TearDown()
{
    // A test may have closed the frame (which deletes it): only a live handle is trusted.
    if (CWnd* pFrame = CWnd::FromHandle(m_hFrame))
        pFrame->DestroyWindow();
    // Lets whatever the closing frame left in the queue run while the application still exists.
    framework::test::RunUntilIdle();
    m_pApp.reset();
    // Also drops the hooks, whose captures may refer to locals of the finished test.
    g_state = TestState{};
}

void FrameworkTest::PumpOneMessage()
{
    // PeekMessage returns at once when the queue is empty, so this never waits. It does no idle
    // work, which is why the toolbar keeps its states during playback.
    MSG message;
    if (PeekMessage(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessage(&message);
    }
}
