// Navigation: every step reads the slider first, applies its scroll code, shows the frame,
// moves the slider and retitles the window; Previous and Next post their step.
#include <gtest/gtest.h>

#include "res/resource.h"
#include "tests/app/programtest.h"

namespace {

using apptest::FramePixel;
using apptest::ProgramTest;

class NavigationTest : public ProgramTest {
protected:
    void ExpectOnFrame(int nFrame)
    {
        EXPECT_EQ(g_nCurFrame, nFrame);
        EXPECT_EQ(Frame().m_wndSlider.GetPos(), nFrame);
        EXPECT_EQ(Title(), "Mendora 1.0 [clip.avi (Frame " + std::to_string(nFrame + 1) + ")]");
        const auto shot = framework::test::GrabSurface(View());
        EXPECT_EQ(shot.Pixel(4, 4), FramePixel(View().m_arrFrames[std::size_t(nFrame)], 0, 0));
    }
};

// At either end the index stays, but the frame is shown, the slider set and the title written
// all the same: the step ran.
TEST_F(NavigationTest, StepsAtTheEndsStillRepaintAndRetitle)
{
    OpenClip(3);
    struct Case {
        UINT nID;
        int nFrame;
    };
    const Case cases[] = {
        {ID_EDIT_PREVIOUS, 0}, {ID_EDIT_NEXT, 1},     {ID_VIDEO_NEXT, 2}, {ID_EDIT_NEXT, 2},
        {ID_VIDEO_NEXT, 2},    {ID_VIDEO_PREVIOUS, 1}, {ID_EDIT_PREVIOUS, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nID);
        const auto nSteps = View().m_steps.size();
        const int nPaints = View().m_nPaints;
        if (c.nID == ID_VIDEO_NEXT || c.nID == ID_VIDEO_PREVIOUS)
            EXPECT_TRUE(Button(c.nID));
        else
            EXPECT_TRUE(Menu(c.nID));
        ASSERT_EQ(View().m_steps.size(), nSteps + 1);
        EXPECT_TRUE(View().m_steps.back().bShown);
        EXPECT_EQ(View().m_nPaints, nPaints + 1);
        ExpectOnFrame(c.nFrame);
    }
}

// The guard: a position at or past the frame count stops every code; codes above 5 only take
// the slider's position into the index.
TEST_F(NavigationTest, GuardAndScrollCodes)
{
    OpenClip(4);
    struct Case {
        UINT nCode;
        UINT nPos;
        int nSliderBefore;
        int nFrameAfter;  // g_nCurFrame after the call
        bool bShown;
    };
    const Case cases[] = {
        {SB_LINELEFT, 0, 2, 1, true},       {SB_LINERIGHT, 0, 2, 3, true},      {SB_PAGELEFT, 0, 2, 1, true},
        {SB_PAGERIGHT, 0, 2, 3, true},      {SB_THUMBPOSITION, 3, 0, 3, true},  {SB_THUMBTRACK, 3, 0, 3, true},
        {SB_THUMBPOSITION, 4, 1, 0, false}, {SB_THUMBTRACK, 9, 1, 0, false},    {SB_LINERIGHT, 4, 1, 0, false},
        {SB_PAGELEFT, 7, 1, 0, false},      {SB_LEFT, 0, 2, 2, false},          {SB_RIGHT, 1, 3, 3, false},
        {SB_ENDSCROLL, 0, 1, 1, false},     {42, 0, 2, 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "code " << c.nCode << " pos " << c.nPos);
        View().OnHScroll(SB_THUMBPOSITION, 0, nullptr);
        Frame().m_wndSlider.SetPos(c.nSliderBefore);
        const std::string strTitle = Title();
        const int nPaints = View().m_nPaints;
        View().OnHScroll(c.nCode, c.nPos, nullptr);
        EXPECT_EQ(View().m_nPaints != nPaints, c.bShown);
        EXPECT_EQ(g_nCurFrame, c.nFrameAfter);
        if (c.bShown) {
            ExpectOnFrame(c.nFrameAfter);
        } else {
            EXPECT_EQ(Title(), strTitle);
            EXPECT_EQ(Frame().m_wndSlider.GetPos(), c.nSliderBefore);
        }
    }
}

// Previous and Next post their step: it runs when the loop takes the message, not before.
TEST_F(NavigationTest, PreviousAndNextArePosted)
{
    OpenClip(5);
    View().PostMessage(WM_COMMAND, ID_EDIT_NEXT);
    framework::test::DispatchQueued();
    EXPECT_EQ(g_nCurFrame, 1);
    framework::test::ChooseMenuItem(Frame(), ID_EDIT_NEXT);
    framework::test::DispatchQueued();
    EXPECT_EQ(g_nCurFrame, 2);

    // The command itself only posts WM_HSCROLL with SB_PAGERIGHT to the view.
    const auto nSteps = View().m_steps.size();
    View().SendMessage(WM_COMMAND, ID_EDIT_NEXT);
    EXPECT_EQ(View().m_steps.size(), nSteps);
    EXPECT_EQ(framework::test::QueuedMessageCount(), 1);
    framework::test::RunUntilIdle();
    ASSERT_EQ(View().m_steps.size(), nSteps + 1);
    EXPECT_EQ(View().m_steps.back().nCode, SB_PAGERIGHT);
    EXPECT_EQ(View().m_steps.back().nPos, 0u);
    ExpectOnFrame(3);
    View().SendMessage(WM_COMMAND, ID_EDIT_PREVIOUS);
    framework::test::RunUntilIdle();
    EXPECT_EQ(View().m_steps.back().nCode, SB_PAGELEFT);
    ExpectOnFrame(2);
}

TEST_F(NavigationTest, WithoutVideoPreviousAndNextPostNothing)
{
    for (const UINT nID : {ID_EDIT_NEXT, ID_EDIT_PREVIOUS, ID_VIDEO_NEXT, ID_VIDEO_PREVIOUS}) {
        View().SendMessage(WM_COMMAND, nID);
        EXPECT_EQ(framework::test::QueuedMessageCount(), 0);
    }
    EXPECT_TRUE(framework::test::MenuItemState(Frame(), ID_EDIT_NEXT).bEnabled);
    EXPECT_TRUE(View().m_steps.empty());
}

// Moving the thumb shows the frame it reaches at once, through the same step as any other; the
// program's own SetPos posts nothing. Next and Previous go on from the thumb.
TEST_F(NavigationTest, SliderMovesShowTheirFrameAndNextGoesOnFromThere)
{
    OpenClip(40);
    Frame().m_wndSlider.SetPos(5);
    EXPECT_EQ(framework::test::QueuedMessageCount(), 0);
    framework::test::RunUntilIdle();
    EXPECT_EQ(Title(), "Mendora 1.0 [clip.avi (Frame 1)]");

    View().OnHScroll(SB_THUMBPOSITION, 10, nullptr);
    framework::test::DragSlider(Frame().m_wndSlider, 30);
    framework::test::RunUntilIdle();
    ASSERT_FALSE(View().m_steps.empty());
    EXPECT_EQ(View().m_steps.back().nCode, SB_THUMBTRACK);
    EXPECT_EQ(View().m_steps.back().nPos, 30u);
    ExpectOnFrame(30);
    Key('E');
    ExpectOnFrame(31);
    framework::test::DragSlider(Frame().m_wndSlider, 20);
    framework::test::RunUntilIdle();
    Key('I');
    ExpectOnFrame(19);
}

// The slider's keys move the thumb as a trackbar's do, and each move shows the frame it lands
// on: Right, Down and Page Down toward the end, Left, Up and Page Up toward the start. The wheel
// goes with Up and Down: wheel-up is Up.
TEST_F(NavigationTest, SliderKeysShowTheFrameTheyLandOn)
{
    OpenClip(40);
    View().OnHScroll(SB_THUMBPOSITION, 10, nullptr);
    const int nPage = framework::test::RangeOf(Frame().m_wndSlider).nPage;
    ASSERT_GT(nPage, 1);
    constexpr int kWheelUp = 1;
    constexpr int kWheelDown = -1;
    struct Case {
        const char* pszKey;
        WORD vk;      // 0: the wheel
        int nWheel;   // notches, wheel-up positive
        int nFrame;
    };
    const Case cases[] = {
        {"Right", VK_RIGHT, 0, 11},
        {"Left", VK_LEFT, 0, 10},
        {"Down", VK_DOWN, 0, 11},
        {"Up", VK_UP, 0, 10},
        {"wheel-up", 0, kWheelUp, 9},
        {"wheel-down", 0, kWheelDown, 10},
        {"wheel-down two notches", 0, 2 * kWheelDown, 12},
        {"wheel-up two notches", 0, 2 * kWheelUp, 10},
        {"Page Down", VK_NEXT, 0, 10 + nPage},
        {"Page Up", VK_PRIOR, 0, 10},
        {"End", VK_END, 0, 39},
        {"Up at the end", VK_UP, 0, 38},
        {"Home", VK_HOME, 0, 0},
        {"wheel-up at the start", 0, kWheelUp, 0},
        {"Down at the start", VK_DOWN, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszKey);
        if (c.vk)
            framework::test::PressKey(Frame().m_wndSlider, c.vk, 0);
        else
            framework::test::TurnWheel(Frame().m_wndSlider, c.nWheel);
        framework::test::RunUntilIdle();
        ExpectOnFrame(c.nFrame);
    }
}

} // namespace
