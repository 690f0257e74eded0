// The frame: caption, bars and their toggles, status bar prompts, layout, slider, close box; and
// the resources every menu item, key and button relies on.
#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QStyle>
#include <QStyleFactory>
#include <QToolButton>

#include <algorithm>
#include <functional>
#include <memory>
#include <cstdio>
#include <set>

#include "res/commands.h"
#include "tests/framework/testapp.h"

using framework::test::ChooseMenuItem;
using framework::test::MenuItemState;
using framework::test::RunUntilIdle;
using framework::test::StatusText;
using ::testing::ElementsAre;

namespace {

// A command's string resource is split into fields: field 0 is the status bar prompt and field 1,
// which Tip reads, is the button's tip.
std::string Prompt(UINT nID) { return std::string(ResourceSubString(LoadStringResource(nID), 0)); }
std::string Tip(UINT nID) { return std::string(ResourceSubString(LoadStringResource(nID), 1)); }

// Reads the window's own style bit, so a bar counts as visible or hidden by itself, whatever its
// parents' state.
bool IsVisible(CWnd& wnd) { return (wnd.GetStyle() & WS_VISIBLE) != 0; }

// Adds nothing to FrameworkTest; the subclass only gives these tests a suite name of their own.
class FrameTest : public FrameworkTest {};

} // namespace

TEST_F(FrameTest, CaptionIsTheFirstFieldOfTheTemplateString)
{
    // The test frame keeps FWS_ADDTOTITLE, so the document's name comes first.
    CString strCaption;
    m_pFrame->GetWindowText(strCaption);
    // Document title, " - ", then field 0 of the frame's resource string. m_strTitle, checked
    // next, holds the program's part without the document's name.
    EXPECT_EQ(strCaption, "Untitled - " + CString(ResourceSubString(LoadStringResource(IDR_MAINFRAME), 0)));
    EXPECT_EQ(m_pFrame->m_strTitle.Left(11), "Mendora 1.0");
    // Text set by the program replaces the whole caption; no document name may be put in front of
    // it.
    m_pFrame->SetWindowText("Mendora 1.0 [clip.avi (Frame 42)]");
    m_pFrame->GetWindowText(strCaption);
    EXPECT_EQ(strCaption, "Mendora 1.0 [clip.avi (Frame 42)]");
    EXPECT_EQ(AfxGetMainWnd(), m_pFrame);
    EXPECT_STREQ(AfxGetAppName(), "Mendora");
}

// The buttons that show what does not fit in the menu bar or a toolbar carry the fusion style's
// own arrows, at every size.
TEST_F(FrameTest, BarExtensionButtonsShowTheFusionStylesArrows)
{
    // A separate fusion instance is the reference, so the check does not depend on the style the
    // application runs with. The caller owns what create returns, hence the unique_ptr.
    const std::unique_ptr<QStyle> pFusion(QStyleFactory::create(QStringLiteral("fusion")));
    ASSERT_TRUE(pFusion);
    int nButtons = 0;
    // The extension buttons are created by Qt, not by the frame, so they are found among all
    // widgets by the object names Qt gives them.
    for (QWidget* pWidget : QApplication::allWidgets()) {
        auto* pButton = qobject_cast<QToolButton*>(pWidget);
        if (!pButton || (pButton->objectName() != QLatin1String("qt_toolbar_ext_button") &&
                         pButton->objectName() != QLatin1String("qt_menubar_ext_button")))
            continue;
        ++nButtons;
        // Both kinds of button are held to the same standard icon, the horizontal arrow, even the
        // one in the menu bar.
        const QIcon expected = pFusion->standardIcon(QStyle::SP_ToolBarHorizontalExtensionButton);
        ASSERT_FALSE(pButton->icon().isNull());
        EXPECT_EQ(pButton->icon().availableSizes(), expected.availableSizes());
        for (const int n : {8, 16, 32})
            EXPECT_EQ(pButton->icon().pixmap(n, n).toImage(), expected.pixmap(n, n).toImage()) << n;
    }
    // Without a lower bound the test would pass when the loop matched no button at all.
    EXPECT_GE(nButtons, 3) << "the menu bar's and both toolbars'";
}

TEST_F(FrameTest, ViewToolbarTogglesTheFirstBarWithItsIdAndChecksIt)
{
    EXPECT_TRUE(MenuItemState(*m_pFrame, ID_VIEW_TOOLBAR).bChecked);
    ASSERT_TRUE(ChooseMenuItem(*m_pFrame, ID_VIEW_TOOLBAR));
    // Bar and check mark are read only after the queue has drained and the idle work has run; the
    // same wait follows each choice in this test.
    RunUntilIdle();
    EXPECT_FALSE(IsVisible(m_pFrame->m_wndToolBar));
    EXPECT_TRUE(IsVisible(m_pFrame->m_wndVideoToolBar)) << "only the first bar with the id";
    EXPECT_FALSE(MenuItemState(*m_pFrame, ID_VIEW_TOOLBAR).bChecked);
    // The second choice must undo the first, so the toggle is tested in both directions.
    ASSERT_TRUE(ChooseMenuItem(*m_pFrame, ID_VIEW_TOOLBAR));
    RunUntilIdle();
    EXPECT_TRUE(IsVisible(m_pFrame->m_wndToolBar));
    EXPECT_TRUE(MenuItemState(*m_pFrame, ID_VIEW_TOOLBAR).bChecked);

    EXPECT_TRUE(MenuItemState(*m_pFrame, ID_VIEW_STATUS_BAR).bChecked);
    ASSERT_TRUE(ChooseMenuItem(*m_pFrame, ID_VIEW_STATUS_BAR));
    RunUntilIdle();
    EXPECT_FALSE(IsVisible(m_pFrame->m_wndStatusBar));
    EXPECT_FALSE(MenuItemState(*m_pFrame, ID_VIEW_STATUS_BAR).bChecked);
}

TEST_F(FrameTest, EveryBarChangeAndResizeLaysTheFrameOutAgain)
{
    // Returns how many layouts one change caused. Taking the difference leaves out layouts from
    // setup and from earlier changes, and running until idle counts those that are put off until
    // then.
    const auto LayoutsAfter = [&](const std::function<void()>& fnChange) {
        const int nBefore = g_state.nRecalcLayouts;
        fnChange();
        RunUntilIdle();
        return g_state.nRecalcLayouts - nBefore;
    };
    CRect rc;
    m_pFrame->GetWindowRect(&rc);
    EXPECT_GT(LayoutsAfter([&] { m_pFrame->MoveWindow(rc.left, rc.top, rc.Width() + 30, rc.Height() + 20); }), 0);
    // The second argument hides the bar and the third asks for no delay.
    EXPECT_GT(LayoutsAfter([&] { m_pFrame->ShowControlBar(&m_pFrame->m_wndStatusBar, FALSE, FALSE); }), 0);
    EXPECT_GT(LayoutsAfter([&] { m_pFrame->ShowControlBar(&m_pFrame->m_wndVideoToolBar, FALSE, FALSE); }), 0);
    EXPECT_GT(LayoutsAfter([&] { m_pFrame->DockControlBar(&m_pFrame->m_wndToolBar, AFX_IDW_DOCKBAR_BOTTOM); }), 0);

    // After each, the slider's strip and the view under it fill the client area the bars leave.
    CRect rcView, rcSlider, rcClient;
    m_pView->GetWindowRect(&rcView);
    m_pFrame->m_wndSlider.GetWindowRect(&rcSlider);
    m_pFrame->GetClientRect(&rcClient);
    // GetClientRect answers in client coordinates, while the slider and view rectangles are in
    // screen coordinates; they can be compared only after this conversion.
    m_pFrame->ClientToScreen(&rcClient);
    // The rectangle runs from the slider's top left corner to the view's bottom right one, so it
    // matches only if the two together span the client area. The next check rules out a gap or an
    // overlap between them.
    EXPECT_EQ(CRect(rcSlider.left, rcSlider.top, rcView.right, rcView.bottom), rcClient);
    EXPECT_EQ(rcSlider.bottom, rcView.top);
}

// Shrunk far below what its bars need, with the toolbar docked at the bottom, and grown back:
// the client area is always the real gap between the bars, and the layout follows it.
TEST_F(FrameTest, ShrinkingBelowTheMinimumSizeKeepsTheLayoutInsideTheFrame)
{
    // From top to bottom the frame now holds the video toolbar, the client area, this toolbar and
    // the status bar. ExpectConsistent relies on that order.
    m_pFrame->DockControlBar(&m_pFrame->m_wndToolBar, AFX_IDW_DOCKBAR_BOTTOM);
    RunUntilIdle();
    struct Layout {
        CRect rcFrame, rcClient, rcTopBar, rcBottomBar, rcStatus, rcView, rcSlider;
    };
    // Records every rectangle in screen coordinates, so that edges of different windows can be
    // compared directly.
    const auto Take = [&] {
        Layout l;
        m_pFrame->GetWindowRect(&l.rcFrame);
        m_pFrame->GetClientRect(&l.rcClient);
        m_pFrame->ClientToScreen(&l.rcClient);
        m_pFrame->m_wndVideoToolBar.GetWindowRect(&l.rcTopBar);
        m_pFrame->m_wndToolBar.GetWindowRect(&l.rcBottomBar);
        m_pFrame->m_wndStatusBar.GetWindowRect(&l.rcStatus);
        m_pView->GetWindowRect(&l.rcView);
        m_pFrame->m_wndSlider.GetWindowRect(&l.rcSlider);
        return l;
    };
    // Checks that neighbours share an edge, going down the frame. It is run after each size
    // change; pszStep tells in a failure which one it was.
    const auto ExpectConsistent = [](const Layout& l, const char* pszStep) {
        EXPECT_GT(l.rcClient.Height(), 0) << pszStep;
        EXPECT_EQ(l.rcClient.top, l.rcTopBar.bottom) << pszStep << ": the client starts under the top bar";
        EXPECT_EQ(l.rcClient.bottom, l.rcBottomBar.top) << pszStep << ": and ends on the bottom toolbar";
        EXPECT_EQ(l.rcBottomBar.bottom, l.rcStatus.top) << pszStep;
        EXPECT_LE(l.rcStatus.bottom, l.rcFrame.bottom) << pszStep << ": the status bar is inside the frame";
        EXPECT_GE(l.rcTopBar.top, l.rcFrame.top) << pszStep;
        // The layout of the last size change: the slider's strip on top, the view under it.
        EXPECT_EQ(CRect(l.rcSlider.left, l.rcSlider.top, l.rcView.right, l.rcView.bottom), l.rcClient) << pszStep;
        EXPECT_EQ(l.rcView.top, l.rcSlider.bottom) << pszStep;
    };
    const Layout start = Take();
    ExpectConsistent(start, "docked at the bottom");

    // 160 by 40 is less than the bars need, so the height the frame ends up with is checked
    // against a bound below, not against 40.
    m_pFrame->MoveWindow(start.rcFrame.left, start.rcFrame.top, 160, 40);
    RunUntilIdle();
    const Layout shrunk = Take();
    ExpectConsistent(shrunk, "shrunk");
    EXPECT_LT(shrunk.rcFrame.Height(), start.rcFrame.Height());
    // Start height less start client height is what the bars and borders take. If the frame began
    // 400 high with 300 of client, that is 100, and the shrunk frame may be at most 101 high.
    EXPECT_LE(shrunk.rcFrame.Height(), start.rcFrame.Height() - start.rcClient.Height() + 1)
        << "no taller than the bars and one row of client";

    // Going back to the starting rectangle must restore each part exactly; a layout that built on
    // the shrunken sizes would show up as a difference from start.
    m_pFrame->MoveWindow(&start.rcFrame);
    RunUntilIdle();
    const Layout grown = Take();
    ExpectConsistent(grown, "grown again");
    EXPECT_EQ(grown.rcFrame, start.rcFrame) << "the window rectangle given is the one it gets";
    EXPECT_EQ(grown.rcClient, start.rcClient);
    EXPECT_EQ(grown.rcView, start.rcView);
    EXPECT_EQ(grown.rcSlider, start.rcSlider);
}

TEST_F(FrameTest, FloatingBarHidesShowsAndDocksAgain)
{
    CToolBar& bar = m_pFrame->m_wndVideoToolBar;
    CRect rcFrame;
    m_pFrame->GetWindowRect(&rcFrame);
    m_pFrame->FloatControlBar(&bar, CPoint(rcFrame.left + 40, rcFrame.top + 40));
    RunUntilIdle();
    EXPECT_TRUE(framework::test::IsFloating(bar));
    EXPECT_TRUE(IsVisible(bar));
    // Hiding acts on the floating bar alone; the docked toolbar must stay as it was.
    m_pFrame->ShowControlBar(&bar, FALSE, FALSE);
    EXPECT_FALSE(IsVisible(bar));
    EXPECT_TRUE(IsVisible(m_pFrame->m_wndToolBar));
    m_pFrame->ShowControlBar(&bar, TRUE, FALSE);
    EXPECT_TRUE(IsVisible(bar));
    // Its buttons still work while it floats.
    RunUntilIdle();
    ASSERT_TRUE(framework::test::ClickToolBarButton(*m_pFrame, ID_VIDEO_STOP));
    RunUntilIdle();
    // The log entry shows that the command travelled from the floating bar to the view.
    EXPECT_THAT(TakeLog(), ElementsAre("view:videostop"));

    m_pFrame->DockControlBar(&bar, AFX_IDW_DOCKBAR_BOTTOM);
    RunUntilIdle();
    EXPECT_FALSE(framework::test::IsFloating(bar));
    EXPECT_TRUE(IsVisible(bar));
    CRect rcBar, rcView;
    bar.GetWindowRect(&rcBar);
    m_pView->GetWindowRect(&rcView);
    EXPECT_GE(rcBar.top, rcView.bottom) << "docked below the view";
}

// After a bar floats, keys typed on the keyboard still reach the frame: an accelerator becomes
// its command and the slider's keys move the slider. Whether the user dragged the bar out, the
// program floated it, the bar was docked again or its floating window closed by its close box;
// on a real X server the window system decides which window the keys go to.
TEST_F(FrameTest, KeysReachTheFrameAfterABarFloats)
{
    CToolBar& bar = m_pFrame->m_wndVideoToolBar;
    CSliderCtrl& slider = m_pFrame->m_wndSlider;
    // With the view as owner the slider's notifications reach its handler and so the log. The
    // range 0 to 9 makes the End key land on 9.
    slider.SetOwner(m_pView);
    slider.SetRangeMin(0, FALSE);
    slider.SetRangeMax(9, FALSE);
    CRect rcFrame;
    m_pFrame->GetWindowRect(&rcFrame);
    const CPoint pt(rcFrame.left + 120, rcFrame.top + 160);
    // One way of moving the bar, with the state expected after it: bFloating for where the bar is,
    // bShown for whether it can be seen. A bar closed by its close box still counts as floating
    // but is hidden.
    struct Case {
        const char* pszWhat;
        std::function<void()> fnFloat;
        bool bFloating;
        bool bShown;
    };
    const Case cases[] = {
        {"dragged out", [&] { framework::test::DragToolBarOut(bar, pt); }, true, true},
        {"floated", [&] { m_pFrame->FloatControlBar(&bar, pt); }, true, true},
        {"dragged out and docked again",
         [&] {
             framework::test::DragToolBarOut(bar, pt);
             // The window system has to finish with the drag before the bar is docked again; the
             // close case waits for the same reason.
             framework::test::SettleWindowSystem();
             m_pFrame->DockControlBar(&bar, AFX_IDW_DOCKBAR_TOP);
         },
         false, true},
        {"dragged out and closed",
         [&] {
             framework::test::DragToolBarOut(bar, pt);
             framework::test::SettleWindowSystem();
             framework::test::ClickCloseBox(bar);
         },
         true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszWhat);
        // The case before may have left the bar floating, so each round first shows it and docks
        // it at the top.
        m_pFrame->ShowControlBar(&bar, TRUE, FALSE);
        m_pFrame->DockControlBar(&bar, AFX_IDW_DOCKBAR_TOP);
        slider.SetPos(0);
        framework::test::SettleWindowSystem();
        // The End key moves the slider only if the slider has the focus, so focus is given before
        // the bar moves and must survive the move.
        slider.SetFocus();
        framework::test::SettleWindowSystem();
        ASSERT_TRUE(framework::test::IsActiveWindow(*m_pFrame));
        // Drops what the preparation logged, so that the exact match below sees only the two typed
        // keys.
        TakeLog();

        c.fnFloat();
        RunUntilIdle();
        framework::test::SettleWindowSystem();
        EXPECT_EQ(framework::test::IsFloating(bar), c.bFloating);
        EXPECT_EQ(IsVisible(bar), c.bShown);
        EXPECT_TRUE(framework::test::IsActiveWindow(*m_pFrame));
        // TypeKey is given no target window, unlike PressKey elsewhere in these tests, so the key
        // goes wherever the keyboard input currently goes. That is the point being tested.
        EXPECT_TRUE(framework::test::TypeKey('O', FCONTROL)) << "some window has the keys";
        EXPECT_TRUE(framework::test::TypeKey(VK_END));
        RunUntilIdle();
        // Ctrl+O arrives as the open command and End as a scroll whose last number is the new
        // position, 9, the top of the range.
        EXPECT_THAT(TakeLog(), ElementsAre("view:open", "view:hscroll 5 9"));
        EXPECT_EQ(slider.GetPos(), 9);
    }
}

TEST_F(FrameTest, BaseLayoutGivesTheViewTheWholeClientArea)
{
    CRect rcClient, rcView;
    m_pFrame->GetClientRect(&rcClient);
    // The qualified call skips the test frame's own override, which keeps a strip for the slider,
    // and runs the base layout alone.
    m_pFrame->CFrameWnd::RecalcLayout();
    m_pView->GetWindowRect(&rcView);
    // Brings the view's screen rectangle into client coordinates, where the client area starts at
    // 0, 0.
    m_pFrame->ScreenToClient(&rcView);
    EXPECT_EQ(rcView, rcClient);
    // The base layout gives the space the bars leave to the child with this id, so the view has to
    // carry it.
    EXPECT_EQ(m_pFrame->GetDlgItem(int(AFX_IDW_PANE_FIRST)), m_pView);
}

TEST_F(FrameTest, StatusBarShowsTheHighlightedPromptAndReadyWhenIdle)
{
    EXPECT_EQ(StatusText(*m_pFrame), "Ready");
    framework::test::HoverMenuItem(*m_pFrame, ID_FILE_OPEN);
    // Read before any idle pass, since running until idle closes the menu and brings "Ready" back.
    EXPECT_EQ(StatusText(*m_pFrame), "Open a video file");
    RunUntilIdle();
    EXPECT_EQ(StatusText(*m_pFrame), "Ready") << "the menu closed";

    framework::test::HoverToolBarButton(*m_pFrame, ID_VIDEO_NEXT);
    // Unlike the menu's prompt, the button's must outlast an idle pass for as long as the mouse
    // stays on it.
    RunUntilIdle();
    EXPECT_EQ(StatusText(*m_pFrame), "Next Frame") << "still under the mouse";
    framework::test::LeaveToolBarButton(*m_pFrame, ID_VIDEO_NEXT);
    RunUntilIdle();
    EXPECT_EQ(StatusText(*m_pFrame), "Ready");

    // The program's own text shows until the next idle pass.
    m_pFrame->m_wndStatusBar.SetPaneText(0, "Loading frame 1 of 3");
    EXPECT_EQ(StatusText(*m_pFrame), "Loading frame 1 of 3");
    RunUntilIdle();
    EXPECT_EQ(StatusText(*m_pFrame), "Ready");
}

TEST_F(FrameTest, ToolbarButtonsShowTheirTipAndTheBareText)
{
    for (UINT nID : {ID_FILE_OPEN, ID_FILE_SAVE, ID_APP_ABOUT, ID_VIDEO_PLAY, ID_VIDEO_REPEAT}) {
        EXPECT_EQ(framework::test::ToolBarButtonTip(*m_pFrame, nID), Tip(nID)) << nID;
        EXPECT_EQ(framework::test::ToolBarButtonText(*m_pFrame, nID), Tip(nID)) << nID;
    }
    // A fixed text as well: the loop compares with the resource itself and would not notice a
    // wrong string there.
    EXPECT_EQ(framework::test::ToolBarButtonTip(*m_pFrame, ID_FILE_OPEN), "Open");
}

TEST_F(FrameTest, SliderPostsTheUsersMovesToItsOwnerAndNotTheProgramsOwn)
{
    CSliderCtrl& slider = m_pFrame->m_wndSlider;
    // The range of a slider nobody has set up yet: 0 to 100.
    EXPECT_EQ(framework::test::RangeOf(slider).nMin, 0);
    EXPECT_EQ(framework::test::RangeOf(slider).nMax, 100);
    slider.SetOwner(m_pView);
    slider.SetRangeMin(0, FALSE);
    slider.SetRangeMax(9, FALSE);
    slider.SetPos(3);
    // Forces a repaint at once, so the empty log below also covers drawing: neither setting nor
    // painting the slider may notify the owner.
    slider.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE);
    RunUntilIdle();
    EXPECT_EQ(slider.GetPos(), 3);
    EXPECT_THAT(TakeLog(), ::testing::IsEmpty()) << "SetPos posts nothing";

    framework::test::DragSlider(slider, 7);
    RunUntilIdle();
    EXPECT_EQ(slider.GetPos(), 7);
    slider.SetFocus();
    framework::test::PressKey(slider, VK_RIGHT);
    framework::test::PressKey(slider, VK_HOME);
    framework::test::PressKey(slider, VK_END);
    RunUntilIdle();
    // The drag gives 7, then Right steps to 8, Home goes to 0 and End to 9; one notification each,
    // in that order.
    EXPECT_THAT(TakeLog(), ElementsAre("view:hscroll 5 7", "view:hscroll 5 8", "view:hscroll 5 0", "view:hscroll 5 9"));
    slider.SetPos(42);
    EXPECT_EQ(slider.GetPos(), 9) << "clamped to the range";
}

TEST_F(FrameTest, SliderNotificationsGoToTheParentByDefault)
{
    // No owner is set here, so the notification goes to the parent, which is the frame. The log
    // stays empty, yet the slider itself must still move to 12.
    framework::test::DragSlider(m_pFrame->m_wndSlider, 12);
    RunUntilIdle();
    EXPECT_THAT(TakeLog(), ::testing::IsEmpty()) << "the frame has no handler";
    EXPECT_EQ(m_pFrame->m_wndSlider.GetPos(), 12);
}

TEST_F(FrameTest, CloseBoxAndExitPostTheCloseRequest)
{
    // The handle is kept because m_pFrame can no longer be used once the window is destroyed,
    // while IsWindow can still be asked about the handle.
    const HWND hFrame = m_pFrame->GetSafeHwnd();
    framework::test::ClickCloseBox(*m_pFrame);
    EXPECT_TRUE(IsWindow(hFrame)) << "the close box only posts";
    EXPECT_EQ(framework::test::QueuedMessageCount(), 1);
    RunUntilIdle();
    EXPECT_FALSE(IsWindow(hFrame)) << "the base OnClose destroys the frame";
    EXPECT_EQ(AfxGetMainWnd(), nullptr);
    // The frame object goes away with its window, so the pointer is cleared to keep anything after
    // the test body from using it.
    m_pFrame = nullptr;
}

TEST_F(FrameTest, FileExitSendsCloseToTheMainWindow)
{
    const HWND hFrame = m_pFrame->GetSafeHwnd();
    ASSERT_TRUE(ChooseMenuItem(*m_pFrame, ID_APP_EXIT));
    RunUntilIdle();
    EXPECT_FALSE(IsWindow(hFrame));
    m_pFrame = nullptr;
}

TEST_F(FrameTest, FileNewReusesTheDocumentAndRepaintsTheView)
{
    CDocument* pDoc = m_pView->GetDocument();
    ASSERT_NE(pDoc, nullptr);
    int nPaints = 0;
    // Counting starts here, so earlier paints are left out. The single paint expected below means
    // File New's invalidations are merged into one.
    g_state.fnPaint = [&](CPaintDC&) { ++nPaints; };
    framework::test::PressKey(*m_pView, 'N', FCONTROL);
    RunUntilIdle();
    EXPECT_EQ(m_pView->GetDocument(), pDoc);
    EXPECT_EQ(m_pFrame->GetActiveView(), m_pView);
    EXPECT_EQ(nPaints, 1);
}

TEST_F(FrameTest, WaitCursorShowsWhileItLives)
{
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    {
        CWaitCursor wait;
        ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
        EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
    }
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST_F(FrameTest, CommandLineFileIsOpenedAsTheDocumentOrFailsTheStart)
{
    CCommandLineInfo none;
    m_pApp->ParseCommandLine(none);
    EXPECT_EQ(none.m_nShellCommand, CCommandLineInfo::FileNew) << "the test has no arguments";

    CCommandLineInfo missing;
    // A flag the parser does not know must not disturb the file name that follows. The last
    // argument of ParseParam marks the final parameter, where a file name turns the default
    // FileNew into FileOpen.
    missing.ParseParam("style", TRUE, FALSE);
    missing.ParseParam("/no/such/clip.avi", FALSE, TRUE);
    ASSERT_EQ(missing.m_nShellCommand, CCommandLineInfo::FileOpen);
    // Has to exist before the command runs, because it answers and records the message box that
    // the failed open brings up.
    framework::Responder user;
    EXPECT_FALSE(m_pApp->ProcessShellCommand(missing));
    ASSERT_EQ(user.MessageBoxes().size(), 1u) << "the framework says why";
    EXPECT_NE(user.MessageBoxes()[0].strText.find("/no/such/clip.avi"), std::string::npos);

    const std::string strPath = ::testing::TempDir() + "mendo-cmdline.avi";
    // An empty file is enough: the test needs a path that can be opened, not a real video.
    std::FILE* pFile = std::fopen(strPath.c_str(), "wb");
    ASSERT_NE(pFile, nullptr);
    std::fclose(pFile);
    CCommandLineInfo present;
    present.ParseParam(strPath.c_str(), FALSE, TRUE);
    EXPECT_TRUE(m_pApp->ProcessShellCommand(present));
    // The document keeps the full path, while its title is the file name without the folder.
    EXPECT_EQ(m_pView->GetDocument()->GetPathName(), strPath.c_str());
    EXPECT_EQ(m_pView->GetDocument()->GetTitle(), "mendo-cmdline.avi");
    std::remove(strPath.c_str());
}

// ---- resources ------------------------------------------------------------------------------

TEST_F(FrameTest, MenuShowsTheResourceTextsWithMnemonicsAndShortcutText)
{
    const std::vector<std::string> texts = framework::test::MenuTexts(*m_pFrame);
    // Guards the indexing below. The list is flat, with two spaces of indent per menu level: none
    // for &File, two for its items, four for an item in a submenu. A tab separates the shortcut
    // text.
    ASSERT_GE(texts.size(), 6u);
    EXPECT_EQ(texts[0], "&File");
    EXPECT_EQ(texts[1], "  &Open...\tCtrl+O");
    EXPECT_NE(std::find(texts.begin(), texts.end(), "    Gray Scale"), texts.end()) << "Video > Filters";
}

TEST_F(FrameTest, EveryMenuKeyAndButtonIdNamesAStringAndACommand)
{
    // A command may sit in the menu, the accelerator table and a toolbar at once; the set has each
    // id checked once.
    std::set<UINT> ids;
    for (UINT nID : framework::test::MenuCommands(*m_pFrame))
        ids.insert(nID);
    const AcceleratorTableResource* pTable = FindAcceleratorTable(IDR_MAINFRAME);
    ASSERT_NE(pTable, nullptr);
    EXPECT_EQ(pTable->entries.size(), 18u);
    for (const ACCEL& accel : pTable->entries)
        ids.insert(accel.cmd);
    for (CToolBar* pBar : {&m_pFrame->m_wndToolBar, &m_pFrame->m_wndVideoToolBar}) {
        for (UINT nID : framework::test::ToolBarCommands(*pBar))
            ids.insert(nID);
    }
    // Exact lists, so a button that is added, dropped or moved fails here even if its id is a
    // valid command.
    EXPECT_EQ(framework::test::ToolBarCommands(m_pFrame->m_wndToolBar),
              (std::vector<UINT>{ID_FILE_OPEN, ID_FILE_SAVE, ID_APP_ABOUT}));
    EXPECT_EQ(framework::test::ToolBarCommands(m_pFrame->m_wndVideoToolBar),
              (std::vector<UINT>{ID_VIDEO_PLAY, ID_VIDEO_STOP, ID_VIDEO_PREVIOUS, ID_VIDEO_NEXT, ID_VIDEO_REPEAT}));

    for (UINT nID : ids) {
        SCOPED_TRACE(nID);
        EXPECT_FALSE(Prompt(nID).empty()) << "a prompt for the status bar";
        const CommandInfo* pCommand = FindCommand(nID);
        ASSERT_NE(pCommand, nullptr);
        AFX_CMDHANDLERINFO info;
        // With a handler info passed in, OnCmdMsg only looks for a handler and does not call it.
        // Without it the loop would really run each command, exit included.
        const bool bFrameworkHandles = m_pFrame->OnCmdMsg(nID, CN_COMMAND, nullptr, &info) != FALSE;
        switch (pCommand->owner) {
        case CommandOwner::Framework:
            // The framework's own commands need no program code (File New is the application
            // map's entry for CWinApp::OnFileNew, as in the program).
            EXPECT_TRUE(bFrameworkHandles) << pCommand->pszSymbol;
            break;
        // A command nobody handles must come out of the update disabled, so that the user cannot
        // choose it.
        case CommandOwner::Nobody: {
            CCmdUI state;
            state.m_nID = nID;
            m_pFrame->UpdateCommandUI(state);
            EXPECT_FALSE(state.m_bEnabled) << pCommand->pszSymbol;
            break;
        }
        default:
            break;
        }
    }
}
