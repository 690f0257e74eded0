// Start-up as the program does it: theApp's InitInstance, in a process of its own.
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include <sys/stat.h>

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
// not with the 0 of a window closed. A folder and a named pipe are refused by their kind, the
// pipe without waiting for a writer that never comes (ctest's time limit stops a wait).
struct UnopenableCase {
    const char* pszWhat;
    std::string strPath;
    const char* pszReason;
};

[[noreturn]] void StartWith(const UnopenableCase& c)
{
    framework::Responder user;
    static char szProgram[] = "mendo";
    std::string strArgument = c.strPath;
    char* argv[] = {szProgram, strArgument.data(), nullptr};
    const int nResult = AfxWinMain(2, argv);
    // The box, as the exit code: 1 only after the one box with the text and the reason.
    const auto& boxes = user.MessageBoxes();
    const bool bBox = boxes.size() == 1 && boxes[0].strText == "Cannot open the document " + c.strPath + "." &&
                      boxes[0].strReason == c.pszReason;
    std::exit(bBox ? nResult : 2);
}

// A regular expression that matches the text exactly.
std::string Literally(const std::string& str)
{
    std::string strOut;
    for (const char ch : str) {
        if (std::strchr(".()[]{}*+?^$|\\", ch))
            strOut += '\\';
        strOut += ch;
    }
    return strOut;
}

TEST(StartDeathTest, AFileThatCannotBeOpenedEndsTheProgramWithOne)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The death test runs this body again in a program of its own, which finds the folder and
    // the pipe where the first run made them.
    constexpr const char* kScratchVariable = "MENDO_START_TEST_DIR";
    std::optional<viewtest::ScratchDir> dir;
    if (!std::getenv(kScratchVariable)) {
        dir.emplace();
        ::setenv(kScratchVariable, dir->Path().c_str(), 1);
    }
    const std::string strScratch = std::getenv(kScratchVariable);
    const std::string strFolder = strScratch + "/clips.avi";
    const std::string strPipe = strScratch + "/pipe.avi";
    if (dir) {
        ASSERT_EQ(::mkdir(strFolder.c_str(), 0755), 0);
        ASSERT_EQ(::mkfifo(strPipe.c_str(), 0644), 0);
    }
    const UnopenableCase cases[] = {
        {"no such file", "/nonexistent/clip.avi", "No such file or directory"},
        {"a folder", strFolder, "Is a directory"},
        {"a named pipe", strPipe, "Is a named pipe (FIFO), not a file"},
    };
    for (const UnopenableCase& c : cases) {
        SCOPED_TRACE(c.pszWhat);
        EXPECT_EXIT(StartWith(c), testing::ExitedWithCode(1),
                    Literally("mendo: Cannot open the document " + c.strPath + ".: " + c.pszReason + "\n"));
    }
    if (dir)
        ::unsetenv(kScratchVariable);
}

} // namespace
