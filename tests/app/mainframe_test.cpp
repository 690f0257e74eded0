// The main frame offscreen: what start-up shows, the About box, the close rules, the bar
// toggles and the slider's strip under the view.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "res/resource.h"
#include "tests/app/programtest.h"

namespace {

using apptest::ProgramTest;
using framework::test::MenuItemState;

CToolBar* ToolBarCalled(CFrameWnd& frame, const std::string& strCaption)
{
    for (CControlBar* pBar : framework::test::ControlBars(frame)) {
        auto* pToolBar = dynamic_cast<CToolBar*>(pBar);
        CString str;
        if (pToolBar) {
            pToolBar->GetWindowText(str);
            if (str.str() == strCaption)
                return pToolBar;
        }
    }
    return nullptr;
}

CRect ClientRectOf(CWnd& frame, CWnd& child)
{
    CRect rect;
    child.GetWindowRect(&rect);
    frame.ScreenToClient(&rect);
    return rect;
}

bool IsVisible(CWnd* pWnd) { return pWnd && (pWnd->GetStyle() & WS_VISIBLE) != 0; }

class MainFrameTest : public ProgramTest {};

TEST_F(MainFrameTest, StartsWithTitleBarsReadyAndNoVideo)
{
    EXPECT_EQ(Title().rfind("Mendora 1.0", 0), 0u) << Title();
    CToolBar* pStandard = ToolBarCalled(Frame(), "Standart Toolbar");
    CToolBar* pVideo = ToolBarCalled(Frame(), "Video Toolbar");
    ASSERT_NE(pStandard, nullptr);
    ASSERT_NE(pVideo, nullptr);
    EXPECT_TRUE(IsVisible(pStandard));
    EXPECT_TRUE(IsVisible(pVideo));
    EXPECT_EQ(framework::test::ToolBarCommands(*pStandard), (std::vector<UINT>{ID_FILE_OPEN, ID_FILE_SAVE, ID_APP_ABOUT}));
    EXPECT_EQ(framework::test::ToolBarCommands(*pVideo),
              (std::vector<UINT>{ID_VIDEO_PLAY, ID_VIDEO_STOP, ID_VIDEO_PREVIOUS, ID_VIDEO_NEXT, ID_VIDEO_REPEAT}));
    auto* pStatus = dynamic_cast<CStatusBar*>(Frame().GetControlBar(AFX_IDW_STATUS_BAR));
    ASSERT_NE(pStatus, nullptr);
    EXPECT_EQ(pStatus->GetCount(), 1);
    EXPECT_EQ(framework::test::StatusText(Frame()), "Ready");
    EXPECT_TRUE(IsVisible(&Frame().m_wndSlider));
    EXPECT_EQ(Frame().m_wndSlider.GetDlgCtrlID(), int(IDC_FRAME_SLIDER));
    EXPECT_EQ(g_bVideoLoaded, 0);
    EXPECT_FALSE(MenuItemState(Frame(), ID_FILE_SAVE).bEnabled);
    EXPECT_FALSE(framework::test::ToolBarButtonState(Frame(), ID_FILE_SAVE).bEnabled);
}

// OK and Esc both end the box, and nothing else changes.
TEST_F(MainFrameTest, AboutClosesAndChangesNothing)
{
    OpenClip(3);
    const std::string strTitle = Title();
    struct Case {
        const char* pszHow;
        std::function<void(CDialog&)> fnDrive;
    };
    const Case cases[] = {
        {"OK", [](CDialog& dlg) { framework::test::Click(dlg, IDOK); }},
        {"Esc", [](CDialog& dlg) {
             framework::test::PressKey(dlg, VK_ESCAPE, 0);
             framework::test::DispatchQueued();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszHow);
        const auto nBefore = m_user.Dialogs().size();
        m_user.DriveDialog(c.fnDrive);
        Menu(ID_APP_ABOUT);
        ASSERT_EQ(m_user.Dialogs().size(), nBefore + 1);
        EXPECT_EQ(m_user.Dialogs().back().nIDTemplate, IDD_ABOUTBOX);
        EXPECT_EQ(m_user.Dialogs().back().strCaption, "About Mendora");
        EXPECT_EQ(m_user.Unanswered(), 0);
        EXPECT_EQ(g_bVideoLoaded, 1);
        EXPECT_EQ(g_nFrameCount, 3);
        EXPECT_EQ(Title(), strTitle);
    }
}

// Every way of closing asks the same question, and none closes while a video plays.
TEST_F(MainFrameTest, CloseAsksAndRefusesWhilePlaying)
{
    struct Case {
        const char* pszHow;
        bool bExitMenu;
        BOOL bPlaying;
        int nAnswer;
        const char* pszText;
        const char* pszCaption;
        UINT nType;
        bool bClosed;
    };
    const Case cases[] = {
        {"close box, No", false, 0, IDNO, "Do you want to exit?", "Exit", MB_YESNO | MB_ICONINFORMATION, false},
        {"File Exit, No", true, 0, IDNO, "Do you want to exit?", "Exit", MB_YESNO | MB_ICONINFORMATION, false},
        {"close box while playing", false, 1, IDOK, "Stop to play bitmap sequence!", "Warning",
         MB_OK | MB_ICONEXCLAMATION, false},
        {"File Exit while playing", true, 1, IDOK, "Stop to play bitmap sequence!", "Warning",
         MB_OK | MB_ICONEXCLAMATION, false},
        {"File Exit, Yes", true, 0, IDYES, "Do you want to exit?", "Exit", MB_YESNO | MB_ICONINFORMATION, true},
    };
    OpenClip(2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszHow);
        ASSERT_TRUE(IsAlive());
        Frame().m_bPlaying = c.bPlaying;
        const HWND hFrame = Frame().GetSafeHwnd();
        const auto nBefore = m_user.MessageBoxes().size();
        m_user.AnswerMessageBox(c.nAnswer);
        if (c.bExitMenu)
            Menu(ID_APP_EXIT);
        else {
            framework::test::ClickCloseBox(Frame());
            framework::test::RunUntilIdle();
        }
        ASSERT_EQ(m_user.MessageBoxes().size(), nBefore + 1);
        const framework::MessageBoxShown& box = m_user.MessageBoxes().back();
        EXPECT_EQ(box.strText, c.pszText);
        EXPECT_EQ(box.strCaption, c.pszCaption);
        EXPECT_EQ(box.nType, c.nType);
        EXPECT_EQ(box.hOwner, hFrame);
        EXPECT_EQ(!IsAlive(), c.bClosed);
        if (!c.bClosed) {
            EXPECT_EQ(Frame().m_bPlaying, c.bPlaying);
            EXPECT_EQ(g_bVideoLoaded, 1);
        }
    }
    EXPECT_EQ(AfxGetMainWnd(), nullptr);
}

// View > Toolbar acts on the standard bar only, View > Video Toolbar on the video bar only;
// each check mark follows its own bar.
TEST_F(MainFrameTest, BarTogglesActOnTheirOwnBar)
{
    CToolBar* pStandard = ToolBarCalled(Frame(), "Standart Toolbar");
    CToolBar* pVideo = ToolBarCalled(Frame(), "Video Toolbar");
    ASSERT_TRUE(pStandard && pVideo);
    struct Case {
        UINT nID;
        bool bStandard;
        bool bVideo;
    };
    const Case cases[] = {
        {ID_VIEW_TOOLBAR, false, true},
        {ID_VIEW_VIDEOTOOLBAR, false, false},
        {ID_VIEW_TOOLBAR, true, false},
        {ID_VIEW_VIDEOTOOLBAR, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nID);
        Menu(c.nID);
        EXPECT_EQ(IsVisible(pStandard), c.bStandard);
        EXPECT_EQ(IsVisible(pVideo), c.bVideo);
        EXPECT_EQ(MenuItemState(Frame(), ID_VIEW_TOOLBAR).bChecked, c.bStandard);
        EXPECT_EQ(MenuItemState(Frame(), ID_VIEW_VIDEOTOOLBAR).bChecked, c.bVideo);
    }
}

// A floated bar, whether the user drags it out or the frame floats it, is a tool window of its
// own: the window manager draws its caption, the bar's text, with a close box only; it stays
// above the frame and takes no focus from it. Docked again, it is a bar of the frame once more.
TEST_F(MainFrameTest, FloatingBarIsAToolWindowWithItsCaption)
{
    struct Case {
        const char* pszCaption;
        bool bDrag;
    };
    const Case cases[] = {{"Standart Toolbar", true}, {"Video Toolbar", true}, {"Video Toolbar", false}};
    CRect rcFrame;
    Frame().GetWindowRect(&rcFrame);
    const CPoint pt(rcFrame.left + 200, rcFrame.top + 200);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.pszCaption << (c.bDrag ? ", dragged" : ", floated"));
        CToolBar* pBar = ToolBarCalled(Frame(), c.pszCaption);
        ASSERT_NE(pBar, nullptr);
        Frame().SetFocus();
        framework::test::RunUntilIdle();
        ASSERT_TRUE(framework::test::IsActiveWindow(Frame()));
        if (c.bDrag)
            framework::test::DragToolBarOut(*pBar, pt);
        else
            Frame().FloatControlBar(pBar, pt);
        framework::test::RunUntilIdle();
        const framework::test::BarWindowState state = framework::test::BarWindow(*pBar);
        ASSERT_TRUE(state.bFloating);
        EXPECT_TRUE(framework::test::IsFloating(*pBar));
        EXPECT_TRUE(state.bToolWindow);
        EXPECT_TRUE(state.bManagedCaption);
        EXPECT_EQ(state.strCaption, c.pszCaption);
        EXPECT_TRUE(state.bAboveFrame);
        EXPECT_FALSE(state.bTakesFocus);
        EXPECT_TRUE(state.bCloseOnly) << "no minimise box, which would take the frame down with it";
        EXPECT_TRUE(framework::test::IsActiveWindow(Frame())) << "the frame keeps the keys";
        EXPECT_TRUE(IsVisible(pBar));

        // The last bar of a row reaches the frame's edge: it has no floating size left.
        Frame().DockControlBar(pBar, AFX_IDW_DOCKBAR_BOTTOM);
        framework::test::RunUntilIdle();
        EXPECT_FALSE(framework::test::BarWindow(*pBar).bFloating);
        EXPECT_TRUE(IsVisible(pBar));
        CRect rcClient;
        Frame().GetClientRect(&rcClient);
        EXPECT_EQ(ClientRectOf(Frame(), *pBar).right, rcClient.right);
    }
}

// A floating video toolbar is hidden and shown by its toggle too.
TEST_F(MainFrameTest, VideoToolbarToggleWorksWhileFloating)
{
    CToolBar* pVideo = ToolBarCalled(Frame(), "Video Toolbar");
    ASSERT_NE(pVideo, nullptr);
    Frame().FloatControlBar(pVideo, CPoint(300, 300));
    framework::test::RunUntilIdle();
    ASSERT_TRUE(framework::test::IsFloating(*pVideo));
    Menu(ID_VIEW_VIDEOTOOLBAR);
    EXPECT_FALSE(IsVisible(pVideo));
    EXPECT_FALSE(MenuItemState(Frame(), ID_VIEW_VIDEOTOOLBAR).bChecked);
    Menu(ID_VIEW_VIDEOTOOLBAR);
    EXPECT_TRUE(IsVisible(pVideo));
    EXPECT_TRUE(MenuItemState(Frame(), ID_VIEW_VIDEOTOOLBAR).bChecked);
}

// The slider's strip: exactly two scroll bars high, as wide as the view, directly under it,
// whatever the frame's size and wherever the bars are; the view never gets a negative height.
TEST_F(MainFrameTest, SliderStripStaysUnderTheView)
{
    const int nStrip = 2 * GetSystemMetrics(SM_CYHSCROLL);
    ASSERT_GT(nStrip, 0);
    CToolBar* pStandard = ToolBarCalled(Frame(), "Standart Toolbar");
    ASSERT_NE(pStandard, nullptr);
    auto* pStatus = Frame().GetControlBar(AFX_IDW_STATUS_BAR);
    ASSERT_NE(pStatus, nullptr);

    // Makes the frame as much lower as leaves the view and the strip nHeight pixels in all.
    const auto ShrinkClientTo = [&](int nHeight) {
        CRect rcWindow, rcClient;
        Frame().GetWindowRect(&rcWindow);
        Frame().GetClientRect(&rcClient);
        Frame().MoveWindow(rcWindow.left, rcWindow.top, rcWindow.Width(), rcWindow.Height() - rcClient.Height() + nHeight);
    };
    struct Case {
        const char* pszWhat;
        std::function<void()> fnChange;
        bool bRoom;  // the frame has room for the strip above the bars at the bottom
    };
    const Case cases[] = {
        {"at start", [] {}, true},
        {"resized larger", [&] { Frame().MoveWindow(20, 20, 900, 700); }, true},
        {"resized smaller", [&] { Frame().MoveWindow(20, 20, 420, 320); }, true},
        {"status bar hidden", [&] { Menu(ID_VIEW_STATUS_BAR); }, true},
        {"status bar shown", [&] { Menu(ID_VIEW_STATUS_BAR); }, true},
        {"frame too low for the strip", [&] { ShrinkClientTo(nStrip / 2); }, false},
        {"back to a usable size", [&] { Frame().MoveWindow(20, 20, 640, 480); }, true},
        {"toolbar docked at the bottom", [&] { Frame().DockControlBar(pStandard, AFX_IDW_DOCKBAR_BOTTOM); }, true},
        {"resized with the toolbar at the bottom", [&] { Frame().MoveWindow(20, 20, 500, 420); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszWhat);
        c.fnChange();
        framework::test::RunUntilIdle();
        const CRect rcView = ClientRectOf(Frame(), View());
        const CRect rcSlider = ClientRectOf(Frame(), Frame().m_wndSlider);
        EXPECT_GE(rcView.Height(), 0);
        EXPECT_EQ(rcSlider.Height(), nStrip);
        EXPECT_EQ(rcSlider.top, rcView.bottom);
        EXPECT_EQ(rcSlider.left, rcView.left);
        EXPECT_EQ(rcSlider.Width(), rcView.Width());
        if (!c.bRoom)
            continue;
        EXPECT_GT(rcView.Height(), 0);
        if (IsVisible(pStatus)) {
            EXPECT_LE(rcSlider.bottom, ClientRectOf(Frame(), *pStatus).top);
        }
        if (ClientRectOf(Frame(), *pStandard).top > rcView.top) {
            EXPECT_LE(rcSlider.bottom, ClientRectOf(Frame(), *pStandard).top);
        }
    }
}

} // namespace
