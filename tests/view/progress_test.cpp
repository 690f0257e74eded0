// The status line of the long commands: its text, how often it is redrawn, and the reader's
// callback that drives it while a video loads.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/avifile/avibuilder.h"
#include "tests/view/scratch.h"
#include "video/avireader.h"
#include "view/progress.h"

namespace {

// Stands in for the status bar and the clock: texts keeps each line the progress text puts out, in
// order, and nNow is the time it reads, which moves only when a test changes it.
struct Recorded {
    std::vector<std::string> texts;
    DWORD nNow = 0;
};

// Both callbacks hold rec by reference, so rec must outlive the returned object; a later change to
// rec.nNow is seen by the next Step.
CProgressText MakeProgress(Recorded& rec, const char* pszAction)
{
    return CProgressText(
        pszAction, [&rec](const char* psz) { rec.texts.emplace_back(psz); }, [&rec] { return rec.nNow; });
}

TEST(ProgressText, NamesTheFrameOneBasedAndTheCount)
{
    Recorded rec;
    CProgressText progress = MakeProgress(rec, "Loading");
    progress.Step(0, 250);
    EXPECT_EQ(rec.texts, std::vector<std::string>{"Loading frame 1 of 250"});
}

TEST(ProgressText, RedrawsAtMostEveryIntervalButAlwaysTheFirstAndLastFrame)
{
    Recorded rec;
    CProgressText progress = MakeProgress(rec, "Saving");
    for (int i = 0; i < 10; ++i) {
        progress.Step(i, 10);
        // Half an interval per frame: index 2 comes one whole interval after index 0 and is drawn,
        // index 1 is not. Index 9 comes only half an interval after index 8, so it appears just
        // because it is the last.
        rec.nNow += CProgressText::kRedrawInterval / 2;
    }
    // Shown at t = 0 (frame 1), then each time a whole interval has passed, and the last.
    EXPECT_EQ(rec.texts, (std::vector<std::string>{"Saving frame 1 of 10", "Saving frame 3 of 10", "Saving frame 5 of 10",
                                                   "Saving frame 7 of 10", "Saving frame 9 of 10",
                                                   "Saving frame 10 of 10"}));
}

TEST(ProgressText, OneFrameVideoShowsItsOnlyFrameAndAnEmptySinkIsIgnored)
{
    Recorded rec;
    CProgressText progress = MakeProgress(rec, "Saving");
    // Index 0 is first and last at once, yet gives one line, not two.
    progress.Step(0, 1);
    EXPECT_EQ(rec.texts, std::vector<std::string>{"Saving frame 1 of 1"});
    CProgressText silent("Saving", {});
    silent.Step(0, 1);
}

TEST(ReaderProgress, IsToldEveryFrameBeforeItIsDecoded)
{
    viewtest::ScratchDir dir;
    const std::string strPath = dir.WriteAvi("five.avi", 6, 4, 5);
    std::vector<std::pair<DWORD, DWORD>> calls;
    CFrameList frames;
    CAviReader reader(strPath.c_str());
    reader.SetProgress([&](DWORD nFrame, DWORD nCount) {
        calls.emplace_back(nFrame, nCount);
        // The list grows only after the call: at nFrame 2 it holds frames 0 and 1.
        EXPECT_EQ(frames.size(), std::size_t(nFrame));
    });
    ASSERT_TRUE(reader.OpenRead() && reader.GetFileInfo() && reader.GetVideoStream() && reader.ReadFrames(&frames));
    EXPECT_EQ(calls, (std::vector<std::pair<DWORD, DWORD>>{{0, 5}, {1, 5}, {2, 5}, {3, 5}, {4, 5}}));
}

} // namespace
