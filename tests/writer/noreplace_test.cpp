// A save that may not replace a file: the finished file takes the target's name only where no
// file has it, also when one appears there while the video is written, with the rename that
// refuses to replace and with the link that stands in for it where the file system has no such
// rename. A save that may replace goes over whatever has the name by then.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "files/savetarget.h"
#include "system/failure.h"
#include "tests/writer/writer_support.h"
#include "video/aviwriter.h"

using namespace writertest;

namespace {

const std::vector<std::uint8_t> kOther = {'a', 'n', 'o', 't', 'h', 'e', 'r', ' ', 'f', 'i', 'l', 'e', '\n'};

// Renames that must not replace are taken as refused until the end of the scope.
class RenameRefused {
public:
    explicit RenameRefused(bool bRefuse) { avifile::RefuseRenameNoReplace(bRefuse); }
    ~RenameRefused() { avifile::RefuseRenameNoReplace(false); }
    RenameRefused(const RenameRefused&) = delete;
    RenameRefused& operator=(const RenameRefused&) = delete;
};

enum class Appears {
    Never,
    AtOpen,         // before the file is created
    WhileWritten,   // after the last frame, before the file is completed
};

struct Outcome {
    bool bOk = false;
    std::vector<BoxRecorder::Box> boxes;
};

// Saves frames to strTarget; strAppearing (the target, or what its link leads to) gets kOther
// when appears says.
Outcome Save(const std::string& strTarget, bool bMayReplace, const std::string& strAppearing, Appears appears)
{
    Outcome outcome;
    BoxRecorder boxes;
    const CFrameList frames = MakeFrames(7, 5, 3);
    if (appears == Appears::AtOpen)
        WriteFile(strAppearing, kOther);
    CAviWriter writer(strTarget.c_str(), 1, 15, comptypeDIB);
    outcome.bOk = writer.OpenWrite(bMayReplace) && writer.CopyFormat(0, frames) && writer.CreateStream() &&
                  writer.MakeCompressedStream();
    for (int i = 0; outcome.bOk && i < int(frames.size()); ++i)
        outcome.bOk = writer.WriteFrame(i, frames);
    if (outcome.bOk) {
        if (appears == Appears::WhileWritten)
            WriteFile(strAppearing, kOther);
        outcome.bOk = writer.Complete();
    }
    outcome.boxes = boxes.Boxes();
    return outcome;
}

TEST(NoReplace, AFileThatAppearsIsKeptUnlessReplacingWasAsked)
{
    TempDir referenceDir;
    const std::string strReference = referenceDir.File("reference.avi");
    ASSERT_TRUE(Save(strReference, true, strReference, Appears::Never).bOk);
    const std::vector<std::uint8_t> saved = ReadFile(strReference);

    const struct Case {
        const char* pszName;
        bool bMayReplace;
        bool bRenameRefused;  // as NFS refuses a rename that must not replace
        bool bThroughLink;    // the target is a link that leads to a name not yet taken
        Appears appears;
        bool bOk;
        const char* pszBox;   // the failed step's box ("": none)
    } cases[] = {
        {"new file, nothing appears", false, false, false, Appears::Never, true, ""},
        {"new file, nothing appears, by a link", false, true, false, Appears::Never, true, ""},
        {"new file, one appears", false, false, false, Appears::WhileWritten, false, "Error: AVIFileRelease"},
        {"new file, one appears, by a link", false, true, false, Appears::WhileWritten, false,
         "Error: AVIFileRelease"},
        {"new file, one there at the start", false, false, false, Appears::AtOpen, false, "Error: AVIFileOpenWrite"},
        {"new file through a symbolic link, one appears", false, false, true, Appears::WhileWritten, false,
         "Error: AVIFileRelease"},
        {"new file through a symbolic link, one appears, by a link", false, true, true, Appears::WhileWritten, false,
         "Error: AVIFileRelease"},
        {"new file through a symbolic link, nothing appears, by a link", false, true, true, Appears::Never, true, ""},
        {"may replace, nothing there", true, false, false, Appears::Never, true, ""},
        {"may replace, one appears", true, false, false, Appears::WhileWritten, true, ""},
        {"may replace, one appears, renames refused", true, true, false, Appears::WhileWritten, true, ""},
        {"may replace through a symbolic link, one appears", true, false, true, Appears::WhileWritten, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        TempDir dir;
        const std::string strTarget = dir.File("out.avi");
        const std::string strReal = c.bThroughLink ? dir.File("real.avi") : strTarget;
        if (c.bThroughLink) {
            ASSERT_EQ(::symlink("real.avi", strTarget.c_str()), 0);
        }
        const RenameRefused refused(c.bRenameRefused);
        const Outcome outcome = Save(strTarget, c.bMayReplace, strReal, c.appears);
        EXPECT_EQ(outcome.bOk, c.bOk);
        const bool bOtherKept = !c.bOk;
        EXPECT_EQ(ReadFile(strReal), bOtherKept ? kOther : saved);
        if (*c.pszBox) {
            EXPECT_EQ(outcome.boxes.size(), 1u);
            if (!outcome.boxes.empty()) {
                EXPECT_EQ(outcome.boxes[0].strText, c.pszBox);
                EXPECT_EQ(outcome.boxes[0].strReason, strTarget + ": " + avifile::kNameTakenReason);
            }
        } else {
            EXPECT_EQ(outcome.boxes.size(), 0u);
        }
        // No temporary file is left, and a link stays the link it was.
        EXPECT_EQ(dir.Names(), c.bThroughLink ? (std::vector<std::string>{"out.avi", "real.avi"})
                                              : (std::vector<std::string>{"out.avi"}));
        struct stat st {};
        ASSERT_EQ(::lstat(strTarget.c_str(), &st), 0);
        EXPECT_EQ(S_ISLNK(st.st_mode), c.bThroughLink);
    }
}

// The new file gets a new file's permissions and is synced as any save's is: what the link puts
// in place is the same file, with one name.
TEST(NoReplace, TheLinkPutsTheFileInPlaceWithOneName)
{
    TempDir dir;
    const std::string strTarget = dir.File("out.avi");
    const RenameRefused refused(true);
    ASSERT_TRUE(Save(strTarget, false, strTarget, Appears::Never).bOk);
    struct stat st {};
    ASSERT_EQ(::stat(strTarget.c_str(), &st), 0);
    EXPECT_EQ(st.st_nlink, 1u);
    const mode_t nMask = ::umask(0);
    ::umask(nMask);
    EXPECT_EQ(st.st_mode & 0777, 0666 & ~nMask);
}

} // namespace
