// Start-up as the program does it: theApp's InitInstance, in a process of its own.
#include <cstdlib>

#include <gtest/gtest.h>

#include "app/mainfrm.h"
#include "app/mendo.h"
#include "platform/framework/app.h"
#include "res/resource.h"
#include "tests/support/responder.h"
#include "tests/support/testing.h"
#include "tests/view/scratch.h"
#include "view/mendoview.h"

namespace {

TEST(Start, InitInstanceShowsTheMainFrameWithItsViewAndNoVideo)
{
    framework::test::InitApplication();
    ASSERT_TRUE(theApp.InitInstance());
    auto* pFrame = DYNAMIC_DOWNCAST(CMainFrame, AfxGetMainWnd());
    ASSERT_NE(pFrame, nullptr);
    EXPECT_TRUE(framework::test::IsShown(*pFrame));
    EXPECT_NE(DYNAMIC_DOWNCAST(CMendoView, pFrame->GetActiveView()), nullptr);
    EXPECT_EQ(std::string(AfxGetAppName()), "Mendora");
    EXPECT_EQ(std::string(theApp.m_pszRegistryKey), "Mendora");
    framework::test::RunUntilIdle();
    CString strTitle;
    pFrame->GetWindowText(strTitle);
    EXPECT_EQ(strTitle.str(), "Mendora 1.0 - frame-by-frame video filter");
    EXPECT_EQ(framework::test::StatusText(*pFrame), "Ready");
    EXPECT_EQ(g_bVideoLoaded, 0);
    pFrame->DestroyWindow();
    framework::test::RunUntilIdle();
    EXPECT_EQ(AfxGetMainWnd(), nullptr);
}

// Ctrl+N reaches the framework's File New through theApp's own template: the document is
// reused, and the caption, the video and its state stay as they were.
TEST(Start, FileNewThroughTheTemplateKeepsTitleAndVideo)
{
    framework::test::InitApplication();
    ASSERT_TRUE(theApp.InitInstance());
    auto* pFrame = DYNAMIC_DOWNCAST(CMainFrame, AfxGetMainWnd());
    ASSERT_NE(pFrame, nullptr);
    CView* pView = pFrame->GetActiveView();
    ASSERT_NE(pView, nullptr);
    CDocument* pDoc = pView->GetDocument();
    framework::test::RunUntilIdle();

    viewtest::ScratchDir dir;
    framework::Responder user;
    user.ChooseFile(dir.WriteAvi("clip.avi", 6, 4, 3));
    ASSERT_TRUE(framework::test::ChooseMenuItem(*pFrame, ID_FILE_OPEN));
    framework::test::RunUntilIdle();
    ASSERT_EQ(g_bVideoLoaded, 1);
    framework::test::PressKey(*pFrame, 'E', FCONTROL);  // Next
    framework::test::RunUntilIdle();
    CString strTitle;
    pFrame->GetWindowText(strTitle);
    ASSERT_EQ(strTitle.str(), "Mendora 1.0 [clip.avi (Frame 2)]");

    framework::test::PressKey(*pFrame, 'N', FCONTROL);
    framework::test::RunUntilIdle();
    EXPECT_EQ(AfxGetMainWnd(), pFrame);
    EXPECT_EQ(pFrame->GetActiveView(), pView);
    EXPECT_EQ(pView->GetDocument(), pDoc) << "the one document is reused";
    pFrame->GetWindowText(strTitle);
    EXPECT_EQ(strTitle.str(), "Mendora 1.0 [clip.avi (Frame 2)]");
    EXPECT_EQ(g_bVideoLoaded, 1);
    EXPECT_EQ(g_nFrameCount, 3);
    EXPECT_EQ(g_nCurFrame, 1);
    EXPECT_EQ(user.Unanswered(), 0) << "nothing asked";

    framework::test::PressKey(*pFrame, 'E', FCONTROL);
    framework::test::RunUntilIdle();
    pFrame->GetWindowText(strTitle);
    EXPECT_EQ(strTitle.str(), "Mendora 1.0 [clip.avi (Frame 3)]") << "the video still steps";
    pFrame->DestroyWindow();
    framework::test::RunUntilIdle();
}

// A file on the command line that cannot be opened: the framework's box says so and why
// (answered OK by the scripted user), standard error says the same, and the process ends with 1,
// not with the 0 of a window closed.
[[noreturn]] void StartWithUnopenableFile()
{
    framework::Responder user;
    static char szProgram[] = "mendo";
    static char szFile[] = "/nonexistent/clip.avi";
    char* argv[] = {szProgram, szFile, nullptr};
    const int nResult = AfxWinMain(2, argv);
    // The box, as the exit code: 1 only after the one box with the text and the reason.
    const auto& boxes = user.MessageBoxes();
    const bool bBox = boxes.size() == 1 && boxes[0].strText == "Cannot open the document /nonexistent/clip.avi." &&
                      boxes[0].strReason == "No such file or directory";
    std::exit(bBox ? nResult : 2);
}

TEST(StartDeathTest, AFileThatCannotBeOpenedEndsTheProgramWithOne)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(StartWithUnopenableFile(), testing::ExitedWithCode(1),
                "mendo: Cannot open the document /nonexistent/clip\\.avi\\.: No such file or directory\n");
}

} // namespace
