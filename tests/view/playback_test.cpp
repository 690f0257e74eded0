// Playback: the frames a pass shows, how it ends, and what the one message per step lets
// through while it runs.
#include <gtest/gtest.h>

#include <utility>

#include "res/resource.h"
#include "tests/app/programtest.h"

namespace {

using apptest::ProgramTest;
using framework::test::MenuItemState;
using framework::test::ToolBarButtonState;

struct CommandStates {
    bool bMenuPlay = true;
    bool bMenuStop = false;
    bool bButtonPlay = false;
    bool bButtonStopPressed = true;
};

class PlaybackTest : public ProgramTest {
protected:
    CommandStates Capture()
    {
        return {MenuItemState(Frame(), ID_EDIT_PLAY).bEnabled, MenuItemState(Frame(), ID_EDIT_STOP).bEnabled,
                ToolBarButtonState(Frame(), ID_VIDEO_PLAY).bEnabled, ToolBarButtonState(Frame(), ID_VIDEO_STOP).bChecked};
    }
    // Plays from the slider at nStart with the skip factor, through the menu; returns the
    // frames shown.
    std::vector<int> Play(int nStart, int nSkip = 1, UINT nID = ID_EDIT_PLAY)
    {
        // Placing the slider is not part of the playback the callback watches.
        auto fnAfterShow = std::exchange(View().m_fnAfterShow, nullptr);
        View().OnHScroll(SB_THUMBPOSITION, UINT(nStart), nullptr);
        View().m_steps.clear();
        View().m_fnAfterShow = std::move(fnAfterShow);
        g_nSkipFactor = nSkip;
        if (nID == ID_VIDEO_PLAY)
            EXPECT_TRUE(Button(nID));
        else
            EXPECT_TRUE(Menu(nID));
        EXPECT_EQ(Frame().m_bPlaying, 0);
        return View().Shown();
    }
    // The Frame Rate dialog, chosen after the n-th frame shown, takes the two settings; it runs
    // inside the loop's pump.
    void ChangeRateAfterShown(int nShown, const char* pszDelay, const char* pszSkip)
    {
        m_user.DriveDialog([pszDelay, pszSkip](CDialog& dlg) {
            framework::test::SetItemText(dlg, IDC_PLAY_DELAY, pszDelay);
            framework::test::SetItemText(dlg, IDC_SKIP_FACTOR, pszSkip);
            framework::test::Click(dlg, IDOK);
        });
        AfterShown(nShown, [this] { framework::test::ChooseMenuItem(Frame(), ID_VIDEO_FRAMERATE); });
    }
    // fn runs after the n-th frame shown, inside the play loop.
    void AfterShown(int nShown, std::function<void()> fn)
    {
        View().m_fnAfterShow = [nShown, fn](int n) {
            if (n == nShown)
                fn();
        };
    }
};

// The start rule and the step: a pass from the slider by the skip factor while the index is
// below the count, starting over at 0 when the start is within a step of the last frame.
TEST_F(PlaybackTest, PassesShowTheFramesOfTheStartRuleAndStep)
{
    struct Case {
        int nFrames;
        int nStart;
        int nSkip;
        std::vector<int> shown;
    };
    const Case cases[] = {
        {10, 3, 1, {3, 4, 5, 6, 7, 8, 9}},
        {10, 7, 1, {7, 8, 9}},
        {10, 8, 1, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {10, 9, 1, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {10, 2, 3, {2, 5, 8}},
        {10, 6, 3, {0, 3, 6, 9}},
        {10, 0, 4, {0, 4, 8}},
        {10, 5, 10, {0}},
        {1, 0, 1, {0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.nFrames << " frames from " << c.nStart << " by " << c.nSkip);
        OpenClip(c.nFrames);
        EXPECT_EQ(Play(c.nStart, c.nSkip), c.shown);
        EXPECT_EQ(Frame().m_wndSlider.GetPos(), c.shown.back());
        EXPECT_EQ(Title(), "Mendora 1.0 [clip.avi (Frame " + std::to_string(c.shown.back() + 1) + ")]");
    }
}

TEST_F(PlaybackTest, WithoutVideoPlayIsEnabledAndDoesNothing)
{
    EXPECT_TRUE(MenuItemState(Frame(), ID_EDIT_PLAY).bEnabled);
    EXPECT_TRUE(ToolBarButtonState(Frame(), ID_VIDEO_PLAY).bEnabled);
    EXPECT_TRUE(Play(0).empty());
    Button(ID_VIDEO_PLAY);
    EXPECT_TRUE(View().m_steps.empty());
}

// Stop from the menu or the toolbar reaches the loop through its pump: nothing after the frame
// on screen is shown. Repeat is on, so only Stop can end it.
TEST_F(PlaybackTest, StopFromTheMenuOrTheToolbarEndsPlayback)
{
    OpenClip(6);
    Menu(ID_EDIT_REPEAT);
    for (const bool bToolBar : {false, true}) {
        SCOPED_TRACE(bToolBar ? "toolbar" : "menu");
        CommandStates during;
        AfterShown(8, [&] {
            during = Capture();
            if (bToolBar)
                framework::test::ClickToolBarButton(Frame(), ID_VIDEO_STOP);
            else
                framework::test::ChooseMenuItem(Frame(), ID_EDIT_STOP);
        });
        EXPECT_EQ(Play(0), (std::vector<int>{0, 1, 2, 3, 4, 5, 0, 1, 2}));
        // The menu follows the flag when it opens; the toolbar keeps what the last idle pass
        // left until the loop is over.
        EXPECT_FALSE(during.bMenuPlay);
        EXPECT_TRUE(during.bMenuStop);
        EXPECT_TRUE(during.bButtonPlay);
        EXPECT_FALSE(during.bButtonStopPressed);
        // Idle again: the menu's Stop is grey, the toolbar's Stop enabled and not pressed.
        EXPECT_FALSE(MenuItemState(Frame(), ID_EDIT_STOP).bEnabled);
        EXPECT_TRUE(MenuItemState(Frame(), ID_EDIT_PLAY).bEnabled);
        EXPECT_TRUE(ToolBarButtonState(Frame(), ID_VIDEO_STOP).bEnabled);
        EXPECT_FALSE(ToolBarButtonState(Frame(), ID_VIDEO_STOP).bChecked);
        EXPECT_TRUE(ToolBarButtonState(Frame(), ID_VIDEO_PLAY).bEnabled);
    }
}

// Stop while nothing plays only sets the flag to 0 again.
TEST_F(PlaybackTest, StopWhileIdleChangesNothing)
{
    OpenClip(3);
    Key('E');
    const auto nSteps = View().m_steps.size();
    EXPECT_TRUE(Button(ID_VIDEO_STOP));
    EXPECT_EQ(Frame().m_bPlaying, 0);
    EXPECT_EQ(View().m_steps.size(), nSteps);
    EXPECT_EQ(g_nCurFrame, 1);
}

// The loop looks at Repeat when a pass ends: switched on during the last pass, the next pass
// starts at frame 0.
TEST_F(PlaybackTest, RepeatSwitchedOnInTheLastPassStartsOver)
{
    OpenClip(5);
    View().m_fnAfterShow = [this](int n) {
        if (n == 4)
            framework::test::ChooseMenuItem(Frame(), ID_EDIT_REPEAT);
        if (n == 6)
            framework::test::ChooseMenuItem(Frame(), ID_EDIT_STOP);
    };
    EXPECT_EQ(Play(0), (std::vector<int>{0, 1, 2, 3, 4, 0, 1}));
    EXPECT_TRUE(View().m_bRepeat);
    EXPECT_TRUE(MenuItemState(Frame(), ID_EDIT_REPEAT).bChecked);
    EXPECT_TRUE(ToolBarButtonState(Frame(), ID_VIDEO_REPEAT).bChecked);
}

// A one-frame video with Repeat on shows its frame on every pass until Stop.
TEST_F(PlaybackTest, OneFrameVideoRepeatsUntilStop)
{
    OpenClip(1);
    Button(ID_VIDEO_REPEAT);
    AfterShown(3, [this] { framework::test::ChooseMenuItem(Frame(), ID_EDIT_STOP); });
    EXPECT_EQ(Play(0, 1, ID_VIDEO_PLAY), (std::vector<int>{0, 0, 0, 0}));
}

// The delay is slept after every frame shown and read anew at every step: changed during
// playback, it applies from the next step on.
TEST_F(PlaybackTest, PlayDelayIsSleptAfterEveryFrameAndReadAtEveryStep)
{
    OpenClip(5);
    g_nPlayDelay = 1;
    ChangeRateAfterShown(1, "2", "1");
    EXPECT_EQ(Play(0), (std::vector<int>{0, 1, 2, 3, 4}));
    // The dialog is taken by the pump after frame 1's sleep.
    EXPECT_EQ(m_user.Sleeps(), (std::vector<DWORD>{1, 1, 2, 2, 2}));
    EXPECT_EQ(g_nPlayDelay, 2);
}

// The skip factor is read once, when Play starts: changed during playback, it applies to the
// next Play only.
TEST_F(PlaybackTest, SkipFactorIsReadOnceWhenPlayStarts)
{
    OpenClip(10);
    ChangeRateAfterShown(1, "0", "3");
    EXPECT_EQ(Play(0, 1), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    EXPECT_EQ(g_nSkipFactor, 3);
    View().m_fnAfterShow = nullptr;
    View().OnHScroll(SB_THUMBPOSITION, 0, nullptr);
    View().m_steps.clear();
    EXPECT_TRUE(Menu(ID_EDIT_PLAY));
    EXPECT_EQ(View().Shown(), (std::vector<int>{0, 3, 6, 9}));
}

// An open menu of the main window holds the play loop: the menu's own loop runs (and dispatches
// what is posted meanwhile) until the menu closes, and only then is the next frame shown.
TEST_F(PlaybackTest, OpenMenuSuspendsPlayback)
{
    OpenClip(6);
    int nShownWhileOpen = 0;
    int nDispatched = 0;
    View().m_fnAfterShow = [&](int n) {
        if (framework::test::IsMenuOpen())
            ++nShownWhileOpen;
        if (n == 1) {
            ASSERT_TRUE(framework::test::OpenMenu(Frame(), ID_EDIT_STOP));
            View().PostMessage(WM_APP, 0, 0);
        }
    };
    // Three rounds through the queue, then the user closes the menu.
    View().m_fnOnApp = [&] {
        if (++nDispatched < 3)
            View().PostMessage(WM_APP, 0, 0);
        else
            framework::test::CloseMenus(Frame());
    };
    EXPECT_EQ(Play(0), (std::vector<int>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(nDispatched, 3);
    EXPECT_EQ(nShownWhileOpen, 0);
    EXPECT_FALSE(framework::test::IsMenuOpen());
}

// Closing during playback is refused with the warning, and playback goes on.
TEST_F(PlaybackTest, CloseDuringPlaybackWarnsAndPlayGoesOn)
{
    OpenClip(6);
    m_user.AnswerMessageBox(IDOK);
    AfterShown(1, [this] { framework::test::ClickCloseBox(Frame()); });
    EXPECT_EQ(Play(0), (std::vector<int>{0, 1, 2, 3, 4, 5}));
    ASSERT_EQ(m_user.MessageBoxes().size(), 1u);
    EXPECT_EQ(m_user.MessageBoxes()[0].strText, "Stop to play bitmap sequence!");
    EXPECT_TRUE(IsAlive());
}

// The pump translates no accelerators: Ctrl+T does not stop playback, Ctrl+E does not step.
TEST_F(PlaybackTest, AcceleratorsDoNothingDuringPlayback)
{
    OpenClip(6);
    View().m_fnAfterShow = [this](int n) {
        if (n == 1)
            framework::test::PressKey(Frame(), 'T', FCONTROL);
        if (n == 2)
            framework::test::PressKey(Frame(), 'E', FCONTROL);
    };
    EXPECT_EQ(Play(0), (std::vector<int>{0, 1, 2, 3, 4, 5}));
    // After playback the same key stops nothing but steps again.
    View().m_fnAfterShow = nullptr;
    Key('I');
    EXPECT_EQ(g_nCurFrame, 4);
}

// Previous during playback shows the neighbour of the frame on screen for one step; the loop
// then goes on with its own next frame. A thumb moved meanwhile does the same.
TEST_F(PlaybackTest, StepsDuringPlaybackShowForOneStep)
{
    OpenClip(10);
    AfterShown(3, [this] { framework::test::ChooseMenuItem(Frame(), ID_EDIT_PREVIOUS); });
    EXPECT_EQ(Play(0), (std::vector<int>{0, 1, 2, 3, 4, 3, 5, 6, 7, 8, 9}));
    AfterShown(2, [this] { framework::test::DragSlider(Frame().m_wndSlider, 7); });
    EXPECT_EQ(Play(0), (std::vector<int>{0, 1, 2, 7, 3, 4, 5, 6, 7, 8, 9}));
}

// An Open dispatched during playback runs inside it; the loop goes on over the new video with
// its own index and ends when the index reaches the new count.
TEST_F(PlaybackTest, OpenDuringPlaybackContinuesOverTheNewVideo)
{
    OpenClip(10);
    const std::string strShort = m_dir.WriteAvi("short.avi", 6, 4, 4);
    m_user.ChooseFile(strShort);
    AfterShown(2, [this] { framework::test::ChooseMenuItem(Frame(), ID_FILE_OPEN); });
    EXPECT_EQ(Play(0), (std::vector<int>{0, 1, 2, 0, 3}));
    EXPECT_EQ(g_nFrameCount, 4);
    EXPECT_EQ(Title(), "Mendora 1.0 [short.avi (Frame 4)]");
}

} // namespace
