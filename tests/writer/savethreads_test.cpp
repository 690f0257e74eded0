// Saves that lose a helper thread, and saves that an exception leaves: the writer never puts a
// file it did not finish in the target's place. A thread the system will not start (a process
// limit, a memory cap) costs only the overlap: the work runs on the caller's thread and the file
// is the one a save with every thread writes. A save left by an exception keeps the old target
// byte for byte and leaves no temporary file.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "codecs/codectable.h"
#include "system/threadstart.h"
#include "tests/writer/writer_support.h"
#include "video/aviwriter.h"

using namespace writertest;

namespace {

const std::vector<std::uint8_t> kOldContent = {'o', 'l', 'd', ' ', 'v', 'i', 'd', 'e', 'o', '\n'};


// Noise frames: nothing compresses them, so even the encoders' output passes the few megabytes
// after which the direct writes get a thread of their own (about frame 18 here).
const CFrameList& Frames()
{
    static const CFrameList frames = MakeFrames(320, 240, 40);
    return frames;
}

// Thread starts refused from frame nFrom of the save on, until the end of the scope.
class RefusedThreads {
public:
    RefusedThreads() = default;
    ~RefusedThreads() { avifile::RefuseThreadStartsAfter(-1); }
    RefusedThreads(const RefusedThreads&) = delete;
    RefusedThreads& operator=(const RefusedThreads&) = delete;
    void At(int nFrame, int nFrom) const
    {
        if (nFrame == nFrom)
            avifile::RefuseThreadStartsAfter(0);
    }
};

// The save's steps with thread starts refused from frame nRefuseFrom on (-1: none refused, 0:
// from before the file is created); nThrowAt >= 0 throws out of the frame loop before that frame.
bool Save(const std::string& strFile, DWORD fccHandler, int nRefuseFrom, int nThrowAt = -1)
{
    RefusedThreads refused;
    refused.At(0, nRefuseFrom);
    CAviWriter writer(strFile.c_str(), 1, 15, fccHandler);
    if (!writer.OpenWrite() || !writer.CopyFormat(0, Frames()) || !writer.CreateStream() ||
        !writer.MakeCompressedStream())
        return false;
    for (int i = 0; i < int(Frames().size()); ++i) {
        refused.At(i, nRefuseFrom);
        if (i == nThrowAt)
            throw std::runtime_error("the caller gives up");
        if (!writer.WriteFrame(i, Frames()))
            return false;
    }
    return writer.Complete();
}

TEST(SaveThreads, AThreadThatCannotStartLeavesTheFileASaveWithEveryThreadWrites)
{
    for (const avifile::SCodecInfo& codec : avifile::CodecTable()) {
        TempDir dir;
        const std::string strReference = dir.File("reference.avi");
        ASSERT_TRUE(Save(strReference, codec.fccHandler, -1)) << codec.pszTitle;
        const std::vector<std::uint8_t> expected = ReadFile(strReference);
        // From the start (the encoder's thread, the direct writes' thread) and from a frame in the
        // middle (the direct writes' thread, which starts once a few megabytes are written).
        for (const int nFrom : {0, 10}) {
            SCOPED_TRACE(std::string(codec.pszTitle) + ", refused from frame " + std::to_string(nFrom));
            const std::string strFile = dir.File("out.avi");
            WriteFile(strFile, kOldContent);
            BoxRecorder boxes;
            bool bSaved = false;
            int nRefused = 0;
            EXPECT_NO_THROW({
                bSaved = Save(strFile, codec.fccHandler, nFrom);
                nRefused = avifile::RefusedThreadStarts();
            });
            EXPECT_TRUE(bSaved);
            EXPECT_GT(nRefused, 0) << "no thread was asked for after the refusal";
            EXPECT_TRUE(boxes.Texts().empty());
            EXPECT_TRUE(ReadFile(strFile) == expected) << "the file differs from the one every thread wrote";
            EXPECT_EQ(dir.Names(), (std::vector<std::string>{"out.avi", "reference.avi"}));
        }
    }
}

TEST(SaveThreads, ASaveLeftByAnExceptionKeepsTheOldTargetAndLeavesNoTemporary)
{
    for (const avifile::SCodecInfo& codec : avifile::CodecTable()) {
        // Before the first frame, and in the middle: past the first direct write, with samples
        // still inside the encoder.
        for (const int nThrowAt : {0, 25}) {
            SCOPED_TRACE(std::string(codec.pszTitle) + ", left before frame " + std::to_string(nThrowAt));
            TempDir dir;
            const std::string strFile = dir.File("out.avi");
            WriteFile(strFile, kOldContent);
            BoxRecorder boxes;
            EXPECT_THROW(Save(strFile, codec.fccHandler, -1, nThrowAt), std::runtime_error);
            EXPECT_TRUE(ReadFile(strFile) == kOldContent) << "the target was replaced";
            EXPECT_EQ(dir.Names(), std::vector<std::string>{"out.avi"});
            EXPECT_TRUE(boxes.Texts().empty());
        }
    }
}

} // namespace
