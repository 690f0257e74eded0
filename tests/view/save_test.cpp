// File > Save: every frame through the selected filter into a new AVI at 15 frames per second,
// only under a name that ends in .avi, and only while a video is loaded.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "filters/filters.h"
#include "filters/filtertable.h"
#include "platform/avifile/vfw.h"
#include "res/filtercommands.h"
#include "res/resource.h"
#include "system/threadstart.h"
#include "tests/app/programtest.h"
#include "tests/win32/datalimit.h"
#include "tests/win32/scopedsink.h"
#include "video/avireader.h"

namespace {

using apptest::ProgramTest;

// What a saved file holds: its frames and its rate.
struct Saved {
    CFrameList frames;
    DWORD nRate = 0;
    DWORD nScale = 0;
};

bool ReadBack(const std::string& strPath, Saved* pSaved)
{
    PAVIFILE pFile = nullptr;
    if (AVIFileOpenA(&pFile, strPath.c_str(), OF_READ, nullptr) != 0)
        return false;
    AVIFILEINFOA info{};
    const bool bInfo = AVIFileInfoA(pFile, &info, sizeof(info)) == 0;
    AVIFileRelease(pFile);
    if (!bInfo)
        return false;
    pSaved->nRate = info.dwRate;
    pSaved->nScale = info.dwScale;
    CAviReader reader(strPath.c_str());
    return reader.OpenRead() && reader.GetFileInfo() && reader.GetVideoStream() && reader.ReadFrames(&pSaved->frames);
}

bool SameBytes(const CDib& a, const CDib& b)
{
    return a.GetWidth() == b.GetWidth() && a.GetHeight() == b.GetHeight() &&
           std::memcmp(a.GetBits(), b.GetBits(), std::size_t(a.GetLineWidth()) * a.GetHeight()) == 0;
}

class SaveTest : public ProgramTest {
protected:
    void Save(const std::string& strPath)
    {
        m_user.ChooseFile(strPath);
        EXPECT_TRUE(Menu(ID_FILE_SAVE));
    }

    // A file with old content at the target, for saves that must leave it as it was.
    std::string OldTarget()
    {
        const std::string strTarget = m_dir.File("target.avi");
        std::ofstream(strTarget) << "old video";
        return strTarget;
    }

    // What the folder holds, sorted by name.
    std::vector<std::string> FolderNames() const
    {
        std::vector<std::string> list;
        for (const auto& entry : std::filesystem::directory_iterator(m_dir.Path()))
            list.push_back(entry.path().filename().string());
        std::sort(list.begin(), list.end());
        return list;
    }

    // The whole of a file, read with stdio as Start reads.
    static std::string Contents(const std::string& strPath)
    {
        std::string strContent;
        if (FILE* pFile = std::fopen(strPath.c_str(), "rb")) {
            char buffer[65536];
            std::size_t n;
            while ((n = std::fread(buffer, 1, sizeof(buffer), pFile)) > 0)
                strContent.append(buffer, n);
            std::fclose(pFile);
        }
        return strContent;
    }

    // The start of a file, read with stdio: the optimised build's -Wnull-dereference trips over
    // istreambuf_iterator.
    static std::string Start(const std::string& strPath)
    {
        char szContent[32] = {};
        if (FILE* pFile = std::fopen(strPath.c_str(), "rb")) {
            szContent[std::fread(szContent, 1, sizeof(szContent) - 1, pFile)] = '\0';
            std::fclose(pFile);
        }
        return szContent;
    }
};

// What is written is the selected filter applied to each decoded frame, frame for frame.
TEST_F(SaveTest, WritesEveryFrameThroughTheSelectedFilterAt15Fps)
{
    constexpr int kFrames = 4;
    OpenClip(kFrames, 9, 7);
    struct Case {
        UINT nID;  // 0: no filter command
        int nFilter;
    };
    std::vector<Case> cases = {{0, FILTER_NONE}};
    for (const SFilterInfo& filter : FilterTable())
        cases.push_back({CommandOfFilter(filter), filter.nCode});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nFilter);
        if (c.nID)
            Menu(c.nID);
        ASSERT_EQ(g_nFilter, c.nFilter);
        const std::string strName = "out" + std::to_string(c.nFilter) + ".avi";
        Save(m_dir.File(strName));
        EXPECT_EQ(g_strSaveName.str(), strName);
        Saved saved;
        ASSERT_TRUE(ReadBack(m_dir.File(strName), &saved));
        EXPECT_EQ(saved.nRate / saved.nScale, 15u);
        ASSERT_EQ(saved.frames.size(), std::size_t(kFrames));
        ASSERT_EQ(View().m_arrFiltered.size(), std::size_t(kFrames));
        for (int i = 0; i < kFrames; ++i) {
            CDib dibExpected = View().m_arrFrames[std::size_t(i)];
            ApplyFilter(&dibExpected, c.nFilter);
            EXPECT_TRUE(SameBytes(saved.frames[std::size_t(i)], dibExpected)) << "frame " << i;
            EXPECT_TRUE(SameBytes(View().m_arrFiltered[std::size_t(i)], dibExpected)) << "frame " << i;
        }
    }
    EXPECT_TRUE(m_user.MessageBoxes().empty());
    EXPECT_EQ(framework::test::StatusText(Frame()), "Ready");
}

// The save changes nothing of what is shown or loaded, and a second save holds n frames, not 2n.
TEST_F(SaveTest, SavingTwiceKeepsOneFilteredCopyAndLeavesTheDisplay)
{
    OpenClip(3);
    Key('E');
    Menu(ID_FILTERS_INVERT);
    const std::string strTitle = Title();
    Save(m_dir.File("one.AVI"));
    Save(m_dir.File("two.Avi"));
    EXPECT_EQ(View().m_arrFiltered.size(), 3u);
    EXPECT_TRUE(std::filesystem::exists(m_dir.File("one.AVI")));
    EXPECT_TRUE(std::filesystem::exists(m_dir.File("two.Avi")));
    EXPECT_EQ(g_nCurFrame, 1);
    EXPECT_EQ(g_nFilter, FILTER_INVERT);
    EXPECT_EQ(View().m_arrFrames.size(), 3u);
    EXPECT_EQ(Title(), strTitle);
    EXPECT_EQ(framework::test::StatusText(Frame()), "Ready");
}

// A name that does not end in .avi saves nothing, and the box owned by the main window says why.
TEST_F(SaveTest, NameWithoutAviWarnsAndSavesNothing)
{
    OpenClip(2);
    for (const char* pszName : {"typed-without-extension", "clip.avi.bak", "clip.mp4"}) {
        SCOPED_TRACE(pszName);
        const auto nBoxes = m_user.MessageBoxes().size();
        m_user.AnswerMessageBox(IDOK);
        Save(m_dir.File(pszName));
        ASSERT_EQ(m_user.MessageBoxes().size(), nBoxes + 1);
        const framework::MessageBoxShown& box = m_user.MessageBoxes().back();
        EXPECT_EQ(box.hOwner, Frame().GetSafeHwnd());
        EXPECT_NE(box.strText.find("must end in .avi"), std::string::npos) << box.strText;
        EXPECT_EQ(box.nType, MB_OK | MB_ICONEXCLAMATION);
        EXPECT_FALSE(std::filesystem::exists(m_dir.File(pszName)));
        EXPECT_TRUE(View().m_arrFiltered.empty());
    }
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(m_dir.Path()), {}), 1) << "only clip.avi";
}

TEST_F(SaveTest, CancelSavesNothingSilently)
{
    OpenClip(2);
    m_user.CancelFileDialog();
    EXPECT_TRUE(Menu(ID_FILE_SAVE));
    EXPECT_TRUE(m_user.MessageBoxes().empty());
    EXPECT_TRUE(View().m_arrFiltered.empty());
    ASSERT_EQ(m_user.FileDialogs().size(), 2u);
    EXPECT_FALSE(m_user.FileDialogs().back().bOpen);
    EXPECT_EQ(m_user.FileDialogs().back().strFilter, "AVI files|*.avi|All files|*.*||");
    EXPECT_EQ(m_user.FileDialogs().back().dwFlags, DWORD(OFN_HIDEREADONLY));
}

// Save's two passes each count the frames under their own name: "Filtering frame i of n" while
// the frames go through the filter, then "Saving frame i of n" while they are written. A box in
// either pass shows over the line of its pass: the target cannot be created after the filtering,
// a file size limit stops the writing.
TEST_F(SaveTest, StatusBarNamesTheFilteringAndTheWritingPass)
{
    constexpr int kFrames = 8;
    OpenClip(kFrames, 64, 48);
    struct Case {
        const char* pszWhat;
        std::string strTarget;
        rlim_t nFileSizeLimit;  // RLIM_INFINITY: none
        const char* pszStatusAtBox;  // an extended regular expression
    };
    const Case cases[] = {
        {"cannot be created", "/proc/mendo-cannot-create.avi", RLIM_INFINITY, "^Filtering frame 8 of 8$"},
        {"passes the size limit", m_dir.File("limited.avi"), 32768, "^Saving frame [1-8] of 8$"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszWhat);
        m_user.AnswerMessageBox(IDOK);
        std::string strStatusAtBox;
        win32::MessageBoxSink previous;
        previous = win32::SetMessageBoxSink([&](HWND hWnd, const char* pszText, const char* pszCaption, UINT uType) {
            strStatusAtBox = framework::test::StatusText(Frame());
            return previous(hWnd, pszText, pszCaption, uType);
        });
        rlimit old{};
        ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
        const rlimit limit{c.nFileSizeLimit, old.rlim_max};
        auto* const pOldHandler = ::signal(SIGXFSZ, SIG_IGN);
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
        Save(c.strTarget);
        ::setrlimit(RLIMIT_FSIZE, &old);
        ::signal(SIGXFSZ, pOldHandler);
        win32::SetMessageBoxSink(previous);
        EXPECT_THAT(strStatusAtBox, ::testing::MatchesRegex(c.pszStatusAtBox));
        EXPECT_EQ(framework::test::StatusText(Frame()), "Ready");
    }
    ASSERT_EQ(m_user.MessageBoxes().size(), 2u) << "one box for each";
}

// Nothing can be created in /proc, not even by root: the writer's box comes after the whole
// filtering, which is kept.
TEST_F(SaveTest, TargetThatCannotBeCreatedIsReportedAfterFiltering)
{
    OpenClip(3);
    Menu(ID_FILTERS_GRAYSCALE);
    m_user.AnswerMessageBox(IDOK);
    std::string strStatusAtBox;
    {
        // Only while the step runs: the box it shows notes the status bar.
        win32test::ScopedMessageBoxSink* pSink = nullptr;
        win32test::ScopedMessageBoxSink sink([&](HWND hWnd, const char* pszText, const char* pszCaption, UINT uType) {
            strStatusAtBox = framework::test::StatusText(Frame());
            return pSink->Previous()(hWnd, pszText, pszCaption, uType);
        });
        pSink = &sink;
        Save("/proc/mendo-cannot-create.avi");
    }
    // The status bar counted the frames as they were filtered.
    EXPECT_EQ(strStatusAtBox, "Filtering frame 3 of 3");
    ASSERT_EQ(m_user.MessageBoxes().size(), 1u);
    EXPECT_EQ(m_user.MessageBoxes()[0].strText, "Error: AVIFileOpenWrite");
    EXPECT_EQ(m_user.MessageBoxes()[0].hOwner, nullptr);
    // The dialog made the chosen folder the current directory all the same.
    std::error_code ec;
    EXPECT_EQ(std::filesystem::current_path(ec), std::filesystem::path("/proc"));
    ASSERT_EQ(View().m_arrFiltered.size(), 3u);
    CDib dibExpected = View().m_arrFrames[2];
    ApplyFilter(&dibExpected, FILTER_GRAYSCALE);
    EXPECT_TRUE(SameBytes(View().m_arrFiltered[2], dibExpected));
    EXPECT_EQ(g_bVideoLoaded, 1);
    EXPECT_EQ(g_nFilter, FILTER_GRAYSCALE);
    EXPECT_EQ(framework::test::StatusText(Frame()), "Ready");
}

// A typed path into a folder that is not there, or through a file as if it were a folder, is
// refused with that path; a file of the same name in the current folder is not replaced instead.
TEST_F(SaveTest, ChosenFolderThatCannotBeEnteredSavesNowhere)
{
    const struct Case {
        const char* pszFolder;
        const char* pszReason;
    } cases[] = {
        {"missing", "its folder does not exist"},
        {"plain", "a part of its path is not a folder"},
    };
    OpenClip(3);
    const std::string strTarget = OldTarget();
    std::ofstream(m_dir.File("plain")) << "not a folder";
    const std::vector<std::string> before = FolderNames();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszFolder);
        std::filesystem::current_path(m_dir.Path());
        const std::string strChosen = m_dir.File(std::string(c.pszFolder) + "/target.avi");
        const auto nBoxes = m_user.MessageBoxes().size();
        m_user.AnswerMessageBox(IDOK);
        Save(strChosen);
        ASSERT_EQ(m_user.MessageBoxes().size(), nBoxes + 1);
        EXPECT_EQ(m_user.MessageBoxes().back().strText, "Error: AVIFileOpenWrite");
        EXPECT_EQ(m_user.MessageBoxes().back().strReason, strChosen + ": " + c.pszReason);
        EXPECT_EQ(Start(strTarget), "old video");
        EXPECT_EQ(FolderNames(), before);
        EXPECT_EQ(std::filesystem::current_path(), std::filesystem::path(m_dir.Path()));
    }
}

// A signal in the middle of a Save (Ctrl+C, Ctrl+\, SIGTERM, a closed pipe, a file size limit)
// ends the program as killed by it; the target keeps its old content and nothing is left beside
// it. Each save runs in a child process, where the signal comes at a set point of the writing:
// the save passes a file size limit, and the kernel's SIGXFSZ raises the signal under test.
int g_nSignalUnderTest = 0;
void RaiseSignalUnderTest(int) { ::raise(g_nSignalUnderTest); }

TEST_F(SaveTest, SignalInTheMiddleOfTheSaveLeavesTheTargetAndNothingBesideIt)
{
    OpenClip(8, 64, 48);
    const std::string strTarget = OldTarget();
    const std::vector<std::string> before = FolderNames();
    for (int nSignal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGUSR1, SIGXFSZ}) {
        SCOPED_TRACE(nSignal);
        const pid_t pid = ::fork();
        if (pid == 0) {
            const rlimit noCore{0, 0};
            ::setrlimit(RLIMIT_CORE, &noCore);
            g_nSignalUnderTest = nSignal;
            // SIGXFSZ itself ends the program, as the file size limit does to any.
            if (nSignal != SIGXFSZ)
                ::signal(SIGXFSZ, RaiseSignalUnderTest);
            // Past the headers and a few frames of the 8 * 9 KB.
            const rlimit limit{32768, 32768};
            ::setrlimit(RLIMIT_FSIZE, &limit);
            Save(strTarget);
            ::_exit(0);
        }
        int nStatus = 0;
        ASSERT_EQ(::waitpid(pid, &nStatus, 0), pid);
        EXPECT_TRUE(WIFSIGNALED(nStatus)) << nStatus;
        EXPECT_EQ(WTERMSIG(nStatus), nSignal);
        EXPECT_EQ(FolderNames(), before);
        EXPECT_EQ(Start(strTarget), "old video");
    }
}

// Save holds a second copy of the whole video: when the process cannot take one, the Save is
// refused with the box before anything is written, and the file at the target stays as it was.
TEST_F(SaveTest, RefusedForMemoryLeavesTheTargetUntouched)
{
    OpenClip(60, 320, 240);  // 13.8 MB of frames
    View().OnHScroll(SB_THUMBPOSITION, 7, nullptr);
    const std::string strTarget = OldTarget();
    const std::vector<std::string> before = FolderNames();
    m_user.AnswerMessageBox(IDOK);
    {
        testmem::DataLimit limit(8 * testmem::kMiB);
        ASSERT_TRUE(limit.IsSet());
        Save(strTarget);
    }
    ASSERT_EQ(m_user.MessageBoxes().size(), 1u);
    EXPECT_EQ(m_user.MessageBoxes()[0].strText, "Error: not enough memory to filter the video");
    // Under the box: how much the copy needs and how much there is.
    EXPECT_THAT(m_user.MessageBoxes()[0].strReason,
                testing::MatchesRegex("the filtered copy of the video needs 13 MiB of memory, more than the [0-9]+ MiB "
                                      "available"));
    EXPECT_EQ(FolderNames(), before) << "nothing written beside the target";
    EXPECT_EQ(Start(strTarget), "old video");
    EXPECT_TRUE(View().m_arrFiltered.empty());
    EXPECT_EQ(g_bVideoLoaded, 1);
    EXPECT_EQ(g_nCurFrame, 7);
    EXPECT_EQ(View().m_arrFrames.size(), 60u);
}

// A thread the system will not start (a process limit, a memory cap) takes nothing from the save:
// the writing that thread would have done runs on the program's own, the file is the one a save
// with every thread writes, no box is shown and the program goes on.
TEST_F(SaveTest, AThreadThatCannotStartStillSavesEveryFrame)
{
    OpenClip(60, 320, 240);  // 13.8 MB: the direct writes ask for their thread after 4 MB
    const std::string strReference = m_dir.File("reference.avi");
    Save(strReference);
    const std::string strTarget = OldTarget();
    int nRefused = 0;
    {
        avifile::RefuseThreadStartsAfter(0);
        Save(strTarget);
        nRefused = avifile::RefusedThreadStarts();
        avifile::RefuseThreadStartsAfter(-1);
    }
    EXPECT_GT(nRefused, 0) << "the save asked for no thread";
    for (const framework::MessageBoxShown& box : m_user.MessageBoxes())
        ADD_FAILURE() << "box: " << box.strText << " | " << box.strReason;
    EXPECT_TRUE(IsAlive());
    const std::string strExpected = Contents(strReference);
    const std::string strSaved = Contents(strTarget);
    EXPECT_GT(strExpected.size(), std::size_t(13) << 20);
    EXPECT_TRUE(strSaved == strExpected) << "the save without threads wrote other bytes";
    EXPECT_EQ(FolderNames(), (std::vector<std::string>{"clip.avi", "reference.avi", "target.avi"}));
    EXPECT_EQ(framework::test::StatusText(Frame()), "Ready");
}

// Without a video the command is disabled everywhere, and its accelerator does nothing.
TEST_F(SaveTest, DisabledWithoutVideo)
{
    EXPECT_FALSE(framework::test::MenuItemState(Frame(), ID_FILE_SAVE).bEnabled);
    EXPECT_FALSE(framework::test::ToolBarButtonState(Frame(), ID_FILE_SAVE).bEnabled);
    EXPECT_FALSE(framework::test::ChooseMenuItem(Frame(), ID_FILE_SAVE));
    Key('S');
    EXPECT_TRUE(m_user.FileDialogs().empty());
    OpenClip(1);
    EXPECT_TRUE(framework::test::MenuItemState(Frame(), ID_FILE_SAVE).bEnabled);
    EXPECT_TRUE(framework::test::ToolBarButtonState(Frame(), ID_FILE_SAVE).bEnabled);
}

} // namespace
