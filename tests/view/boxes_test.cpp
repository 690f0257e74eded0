// The reader's and the writer's error boxes have no owner, and a box without an owner is modal
// to the whole program: while one is up, nothing the user does in the main window runs (inside
// the box's loop, it would run in the middle of the Open or Save that showed the box).
#include <gtest/gtest.h>

#include <fstream>
#include <ostream>

#include "res/resource.h"
#include "tests/app/programtest.h"

namespace {

using apptest::ProgramTest;

struct State {
    std::size_t nSteps;
    int nCurFrame;
    int nFrameCount;
    BOOL bLoaded;
    int nSlider;
    std::string strTitle;
    std::size_t nFileDialogs;
    std::size_t nFiltered;
    int nQueued;
    bool operator==(const State&) const = default;
};

void PrintTo(const State& s, std::ostream* pOut)
{
    *pOut << "{steps " << s.nSteps << ", frame " << s.nCurFrame << " of " << s.nFrameCount << ", loaded " << s.bLoaded
          << ", slider " << s.nSlider << ", '" << s.strTitle << "', file dialogs " << s.nFileDialogs << ", filtered "
          << s.nFiltered << ", queued " << s.nQueued << "}";
}

class OwnerlessBoxTest : public ProgramTest {
protected:
    State Now()
    {
        return {View().m_steps.size(), g_nCurFrame, g_nFrameCount, g_bVideoLoaded, Frame().m_wndSlider.GetPos(), Title(),
                m_user.FileDialogs().size(), View().m_arrFiltered.size(), framework::test::QueuedMessageCount()};
    }
    // Next, the slider, Open and Save, by the mouse and by the keys, as a user tries them.
    void TryEverything()
    {
        using namespace framework::test;
        SystemClickToolBarButton(Frame(), ID_VIDEO_NEXT);
        SystemClickToolBarButton(Frame(), ID_FILE_OPEN);
        SystemClickToolBarButton(Frame(), ID_FILE_SAVE);
        SystemKey(Frame(), 'E', FCONTROL);
        SystemKey(Frame(), 'O', FCONTROL);
        SystemKey(Frame(), 'S', FCONTROL);
        CRect rc;
        Frame().m_wndSlider.GetClientRect(&rc);
        SystemClick(Frame().m_wndSlider, CPoint(rc.right - 2, rc.Height() / 2));
        SystemKey(Frame().m_wndSlider, VK_END);
        ProcessWindowSystemEvents();
    }
    // Runs TryEverything while the next box is up; the box is then answered with OK.
    void TryWhileTheBoxIsUp(State* pAtBox, State* pAfterTries)
    {
        m_user.DriveMessageBox([this, pAtBox, pAfterTries] {
            *pAtBox = Now();
            TryEverything();
            *pAfterTries = Now();
        });
        m_user.AnswerMessageBox(IDOK);
    }
};

// The writer's box after the filtering: the video, its frame and the filtered list stay as the
// box found them, and no Open or Save starts inside the Save.
TEST_F(OwnerlessBoxTest, WritersBoxLetsNothingRunInsideTheSave)
{
    OpenClip(10);
    View().OnHScroll(SB_THUMBPOSITION, 4, nullptr);
    State atBox{}, afterTries{};
    TryWhileTheBoxIsUp(&atBox, &afterTries);
    m_user.ChooseFile("/proc/mendo-cannot-create.avi");
    ASSERT_TRUE(Menu(ID_FILE_SAVE));
    ASSERT_EQ(m_user.MessageBoxes().size(), 1u);
    EXPECT_EQ(m_user.MessageBoxes()[0].strText, "Error: AVIFileOpenWrite");
    EXPECT_EQ(atBox.nFiltered, 10u) << "the box came after the filtering";
    EXPECT_EQ(afterTries, atBox);
    EXPECT_EQ(Now(), atBox) << "nothing was left to run after the box";
    EXPECT_EQ(m_user.Unanswered(), 0);
    EXPECT_TRUE(m_user.AllAnswersUsed());
}

// The reader's box while an Open fails: the list is already empty; no step, Open or Save runs
// inside the Open, which then ends with no video.
TEST_F(OwnerlessBoxTest, ReadersBoxLetsNothingRunInsideTheOpen)
{
    OpenClip(10);
    View().OnHScroll(SB_THUMBPOSITION, 4, nullptr);
    std::ofstream(m_dir.File("text.avi")) << "this is not a video\n";
    State atBox{}, afterTries{};
    TryWhileTheBoxIsUp(&atBox, &afterTries);
    ASSERT_FALSE(Open(m_dir.File("text.avi")));
    ASSERT_EQ(m_user.MessageBoxes().size(), 1u);
    EXPECT_EQ(m_user.MessageBoxes()[0].hOwner, nullptr);
    EXPECT_EQ(atBox.bLoaded, FALSE);
    EXPECT_EQ(atBox.nFrameCount, 0);
    EXPECT_EQ(afterTries, atBox);
    const State after = Now();
    EXPECT_EQ(after.nSteps, atBox.nSteps);
    EXPECT_EQ(after.nFileDialogs, atBox.nFileDialogs);
    EXPECT_EQ(after.nQueued, 0);
    EXPECT_EQ(m_user.Unanswered(), 0);
    EXPECT_TRUE(m_user.AllAnswersUsed());
}

} // namespace
