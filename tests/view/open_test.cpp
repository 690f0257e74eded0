// File > Open: which names load, what a failed load leaves, and the state a good load sets up.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "filters/filters.h"
#include "res/resource.h"
#include "tests/app/programtest.h"
#include "tests/win32/scopedsink.h"

namespace {

using apptest::ProgramTest;

class OpenTest : public ProgramTest {};

// The extension is compared upper-cased, so any case of .avi loads; anything else is left
// alone, and the title keeps naming the video on screen.
TEST_F(OpenTest, OnlyNamesEndingInAviLoad)
{
    struct Case {
        const char* pszName;
        bool bLoads;
    };
    const Case cases[] = {
        {"lower.avi", true}, {"UPPER.AVI", true}, {"Mixed.Avi", true}, {"backup.avi.bak", false}, {"noext", false},
    };
    const std::string strFirst = OpenClip(3, 6, 4, "first.avi");
    Menu(ID_FILTERS_INVERT);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        m_dir.WriteAvi(c.pszName, 5, 3, 2);
        Key('E');  // on frame 2, so a load shows itself by going back to frame 1
        const bool bLoaded = Open(m_dir.File(c.pszName));
        EXPECT_TRUE(bLoaded);
        if (c.bLoads) {
            EXPECT_EQ(g_strVideoName.str(), c.pszName);
            EXPECT_EQ(g_nFrameCount, 2);
            EXPECT_EQ(g_nFrameWidth, 5);
            EXPECT_EQ(g_nFilter, FILTER_NONE);
            EXPECT_EQ(Title(), "Mendora 1.0 [" + std::string(c.pszName) + " (Frame 1)]");
            // Back to the first clip and its filter for the next case.
            ASSERT_TRUE(Open(strFirst));
            Menu(ID_FILTERS_INVERT);
        } else {
            EXPECT_EQ(g_strVideoName.str(), "first.avi");
            EXPECT_EQ(g_nFrameCount, 3);
            EXPECT_EQ(g_nFilter, FILTER_INVERT);
            EXPECT_EQ(Title(), "Mendora 1.0 [first.avi (Frame 2)]");
            Key('E');
            EXPECT_EQ(Title(), "Mendora 1.0 [first.avi (Frame 3)]");
            Key('I');
            Key('I');
        }
    }
    EXPECT_TRUE(m_user.MessageBoxes().empty());
}

TEST_F(OpenTest, CancelChangesNothingWithOrWithoutAVideo)
{
    m_user.CancelFileDialog();
    Menu(ID_FILE_OPEN);
    EXPECT_EQ(g_bVideoLoaded, 0);
    EXPECT_TRUE(g_strVideoName.IsEmpty());

    OpenClip(4);
    Key('E');
    Menu(ID_FILTERS_MEDIAN);
    const std::string strTitle = Title();
    m_user.CancelFileDialog();
    Menu(ID_FILE_OPEN);
    EXPECT_EQ(g_bVideoLoaded, 1);
    EXPECT_EQ(g_nFrameCount, 4);
    EXPECT_EQ(g_nCurFrame, 1);
    EXPECT_EQ(g_nFilter, FILTER_MEDIAN);
    EXPECT_EQ(Title(), strTitle);
    ASSERT_EQ(m_user.FileDialogs().size(), 3u);
    const framework::FileDialogShown& dialog = m_user.FileDialogs().back();
    EXPECT_TRUE(dialog.bOpen);
    EXPECT_EQ(dialog.strFilter, "AVI files|*.avi|All files|*.*||");
    EXPECT_EQ(dialog.dwFlags, DWORD(OFN_HIDEREADONLY));
}

// The name is stored without its folder and opened from the folder the dialog left current.
TEST_F(OpenTest, OpensTheBareNameInTheChosenFolder)
{
    std::filesystem::create_directory(m_dir.File("sub"));
    m_dir.WriteAvi("sub/clip.avi", 4, 4, 3);
    // A different clip of the same name where the program was before.
    m_dir.WriteAvi("clip.avi", 8, 8, 1);
    std::filesystem::current_path(m_dir.Path());
    ASSERT_TRUE(Open(m_dir.File("sub/clip.avi")));
    EXPECT_EQ(g_strVideoName.str(), "clip.avi");
    EXPECT_EQ(g_nFrameCount, 3);
    EXPECT_EQ(g_nFrameWidth, 4);
    EXPECT_EQ(std::filesystem::current_path(), std::filesystem::path(m_dir.File("sub")));
}

// A typed path into a folder that is not there, or through a file as if it were a folder, is
// refused with that path; a clip of the same name in the current folder is not opened instead.
TEST_F(OpenTest, ChosenFolderThatCannotBeEnteredOpensNothingElse)
{
    const struct Case {
        const char* pszFolder;
        const char* pszReason;
    } cases[] = {
        {"missing", "there is no such file"},
        {"plain", "a part of its path is not a folder"},
    };
    m_dir.WriteAvi("clip.avi", 8, 8, 2);
    std::ofstream(m_dir.File("plain")) << "not a folder";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszFolder);
        std::filesystem::current_path(m_dir.Path());
        const std::string strChosen = m_dir.File(std::string(c.pszFolder) + "/clip.avi");
        m_user.AnswerMessageBox(IDOK);
        EXPECT_FALSE(Open(strChosen));
        ASSERT_FALSE(m_user.MessageBoxes().empty());
        EXPECT_EQ(m_user.MessageBoxes().back().strText, "Error: AviFileOpenRead");
        EXPECT_EQ(m_user.MessageBoxes().back().strReason, strChosen + ": " + c.pszReason);
        EXPECT_EQ(g_bVideoLoaded, 0);
        EXPECT_EQ(std::filesystem::current_path(), std::filesystem::path(m_dir.Path()));
    }
}

TEST_F(OpenTest, OneFrameVideo)
{
    OpenClip(1, 3, 2);
    EXPECT_EQ(g_nFrameCount, 1);
    EXPECT_EQ(g_nCurFrame, 0);
    EXPECT_EQ(framework::test::RangeOf(Frame().m_wndSlider).nMin, 0);
    EXPECT_EQ(framework::test::RangeOf(Frame().m_wndSlider).nMax, 0);
    EXPECT_EQ(Frame().m_wndSlider.GetPos(), 0);
    EXPECT_EQ(Title(), "Mendora 1.0 [clip.avi (Frame 1)]");
}

// A load that fails discards the video before it: nothing is loaded, the filter is back to none,
// the slider keeps its range and position, the frame index its value. Broken files of every
// kind end so, each after the reader's error box, which says under its text what was wrong.
TEST_F(OpenTest, FailedLoadAfterAGoodOneLeavesNoVideo)
{
    struct Case {
        const char* pszWhat;
        std::function<std::string(viewtest::ScratchDir&)> fnMake;
        const char* pszBox;
        const char* pszReason;
    };
    const Case cases[] = {
        {"8-bit frames", [](viewtest::ScratchDir& dir) { return dir.WriteAvi("gray.avi", 4, 4, 2, 8); },
         "Error: Bitmap->biBitCount must be 24 bits",
         "gray.avi: its frames decode to 8 bits per pixel, and only 24-bit frames are loaded"},
        {"not an AVI",
         [](viewtest::ScratchDir& dir) {
             std::ofstream(dir.File("text.avi")) << "this is not a video";
             return dir.File("text.avi");
         },
         "Error: AviFileOpenRead", "text.avi: not an AVI file (it starts with 'this')"},
        {"missing", [](viewtest::ScratchDir& dir) { return dir.File("missing.avi"); }, "Error: AviFileOpenRead",
         "missing.avi: there is no such file"},
        // The box shows the name quoted, its control bytes written out.
        {"missing, with a newline and an escape in its name",
         [](viewtest::ScratchDir& dir) { return dir.File("miss\ning\x1B[31m.avi"); }, "Error: AviFileOpenRead",
         "'miss'$'\\n''ing'$'\\033''[31m.avi': there is no such file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszWhat);
        OpenClip(5, 6, 4, "good.avi");
        Key('E');
        Key('E');
        Menu(ID_FILTERS_DILATION);
        const std::string strTitle = Title();
        const auto nBoxes = m_user.MessageBoxes().size();
        m_user.AnswerMessageBox(IDOK);
        EXPECT_FALSE(Open(c.fnMake(m_dir)));
        ASSERT_EQ(m_user.MessageBoxes().size(), nBoxes + 1);
        const framework::MessageBoxShown& box = m_user.MessageBoxes().back();
        EXPECT_EQ(box.strText, c.pszBox);
        EXPECT_EQ(box.strReason, c.pszReason);
        EXPECT_EQ(box.strCaption, "Error");
        EXPECT_EQ(box.hOwner, nullptr);
        EXPECT_EQ(g_bVideoLoaded, 0);
        EXPECT_EQ(g_nFrameCount, 0);
        EXPECT_EQ(g_nFrameWidth, 0);
        EXPECT_EQ(g_nFrameHeight, 0);
        EXPECT_EQ(g_nFilter, FILTER_NONE);
        EXPECT_EQ(g_nCurFrame, 2);
        EXPECT_TRUE(View().m_arrFrames.empty());
        EXPECT_TRUE(View().m_dibFrame.IsEmpty());
        EXPECT_EQ(framework::test::RangeOf(Frame().m_wndSlider).nMax, 4);
        EXPECT_EQ(Frame().m_wndSlider.GetPos(), 2);
        EXPECT_EQ(Title(), strTitle);
        // Nothing plays, steps or saves now.
        Key('E');
        Menu(ID_EDIT_PLAY);
        EXPECT_EQ(Title(), strTitle);
        EXPECT_FALSE(framework::test::MenuItemState(Frame(), ID_FILE_SAVE).bEnabled);
    }
}

TEST_F(OpenTest, OpeningTwiceGivesTheSameFrames)
{
    const std::string strPath = OpenClip(3, 5, 5);
    const CFrameList first = View().m_arrFrames;
    ASSERT_TRUE(Open(strPath));
    ASSERT_EQ(View().m_arrFrames.size(), first.size());
    for (std::size_t i = 0; i < first.size(); ++i)
        EXPECT_EQ(std::memcmp(View().m_arrFrames[i].GetBits(), first[i].GetBits(), first[i].GetBitmapInfoHeader().biSizeImage), 0);
}

// Loading counts its frames in the status bar, painted while the load runs, and says "Ready"
// once it is done. A sample too short for its frame stops the load at the last frame, so the
// reader's box shows while the count is on it.
TEST_F(OpenTest, StatusBarCountsTheFramesWhileLoading)
{
    testavi::AviDescription desc;
    desc.bih = testavi::RgbHeader(6, 4, 24);
    desc.frames = {testavi::Pattern(6, 4, 24, 1), testavi::Pattern(6, 4, 24, 2), testavi::Bytes(5, 0)};
    ASSERT_TRUE(testavi::WriteFile(m_dir.File("short.avi"), testavi::BuildAvi(desc)));
    std::string strStatusAtBox;
    {
        // Only while the step runs: the box it shows notes the status bar.
        win32test::ScopedMessageBoxSink* pSink = nullptr;
        win32test::ScopedMessageBoxSink sink([&](HWND hWnd, const char* pszText, const char* pszCaption, UINT uType) {
            strStatusAtBox = framework::test::StatusText(Frame());
            return pSink->Previous()(hWnd, pszText, pszCaption, uType);
        });
        pSink = &sink;
        m_user.AnswerMessageBox(IDOK);
        EXPECT_FALSE(Open(m_dir.File("short.avi")));
    }
    ASSERT_EQ(m_user.MessageBoxes().size(), 1u);
    EXPECT_EQ(strStatusAtBox, "Loading frame 3 of 3");
    EXPECT_EQ(framework::test::StatusText(Frame()), "Ready");

    OpenClip(3);
    EXPECT_EQ(framework::test::StatusText(Frame()), "Ready");
}

} // namespace
