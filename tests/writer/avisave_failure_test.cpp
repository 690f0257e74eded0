// Saves that fail on the way to the disk: the error is shown once, the old file stays as it was,
// and no temporary file is left behind. The failures are real ones: a file size limit in a child
// process makes the kernel refuse the writes past it.
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <gtest/gtest.h>

#include "tests/writer/save_steps.h"
#include "tests/writer/writer_support.h"

using namespace writertest;

namespace {

// Runs fn in a child process whose files may not grow past nLimit bytes; answers what fn
// returned, or an empty string when the child did not finish.
std::string RunWithFileSizeLimit(rlim_t nLimit, const std::function<std::string()>& fn)
{
    int fds[2];
    if (::pipe(fds) != 0)
        return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        // Past the limit the kernel raises SIGXFSZ; ignored, the write fails with EFBIG instead.
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{nLimit, nLimit};
        std::string strResult = ::setrlimit(RLIMIT_FSIZE, &limit) == 0 ? fn() : "setrlimit failed";
        strResult += "\n";
        const char* p = strResult.data();
        std::size_t nLeft = strResult.size();
        while (nLeft > 0) {
            const ssize_t n = ::write(fds[1], p, nLeft);
            if (n <= 0)
                break;
            p += n;
            nLeft -= std::size_t(n);
        }
        ::_exit(0);
    }
    ::close(fds[1]);
    std::string strOut;
    char buf[4096];
    ssize_t n;
    while ((n = ::read(fds[0], buf, sizeof(buf))) > 0)
        strOut.append(buf, std::size_t(n));
    ::close(fds[0]);
    int nStatus = 0;
    ::waitpid(pid, &nStatus, 0);
    if (!WIFEXITED(nStatus) || WEXITSTATUS(nStatus) != 0 || strOut.empty())
        return {};
    strOut.pop_back();
    return strOut;
}

// The save as the child reports it: its boxes (text | reason) and how far it got.
std::string SaveAndReport(const std::string& strFile, const CFrameList& frames)
{
    BoxRecorder boxes;
    const SaveOutcome outcome = SaveFrames(strFile.c_str(), frames);
    std::string str = "ok=" + std::to_string(outcome.bOk) + " written=" + std::to_string(outcome.nFramesWritten);
    for (const BoxRecorder::Box& box : boxes.Boxes())
        str += " [" + box.strText + " | " + box.strReason + "]";
    return str;
}

const std::vector<std::uint8_t> kOldContent = {'o', 'l', 'd', ' ', 'v', 'i', 'd', 'e', 'o'};

TEST(AviSaveFailure, WriteFailureAtFrameKShowsStreamWriteOnceAndKeepsTheOldFile)
{
    // Frames large enough that each goes to the kernel as it is written.
    const CFrameList frames = MakeFrames(256, 100, 6);
    constexpr int k = 3;
    TempDir reference;
    ASSERT_TRUE(SaveFrames(reference.File("ref.avi").c_str(), frames).bOk);
    std::string strError;
    const auto dump = DumpAvi(reference.File("ref.avi"), &strError);
    ASSERT_TRUE(dump) << strError;
    // Frames 0 to k-1 fit; frame k breaks off part way.
    const rlim_t nLimit = rlim_t(dump->samples[k].nPos + 8 + 1000);

    TempDir dir;
    const std::string strFile = dir.File("video.avi");
    WriteFile(strFile, kOldContent);
    const std::string strReport = RunWithFileSizeLimit(nLimit, [&] { return SaveAndReport(strFile, frames); });

    EXPECT_EQ(strReport, "ok=0 written=3 [Error: AVIStreamWrite | " + strFile +
                             ": it cannot be written: the file would pass the largest size allowed]");
    EXPECT_EQ(ReadFile(strFile), kOldContent);
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"video.avi"});
}

// Small frames wait in the writer's buffer, so here every frame is accepted and the failure
// shows only when the file is completed: that is reported too, with the box and reason a frame
// that cannot be written has.
TEST(AviSaveFailure, FailureOnCompletionShowsStreamWriteAndKeepsTheOldFile)
{
    const CFrameList frames = MakeFrames(5, 4, 3);
    TempDir reference;
    ASSERT_TRUE(SaveFrames(reference.File("ref.avi").c_str(), frames).bOk);
    const auto nFullSize = ReadFile(reference.File("ref.avi")).size();

    TempDir dir;
    const std::string strFile = dir.File("video.avi");
    WriteFile(strFile, kOldContent);
    const std::string strReport =
        RunWithFileSizeLimit(rlim_t(nFullSize - 10), [&] { return SaveAndReport(strFile, frames); });

    EXPECT_EQ(strReport, "ok=1 written=3 [Error: AVIStreamWrite | " + strFile +
                             ": it cannot be written: the file would pass the largest size allowed]");
    EXPECT_EQ(ReadFile(strFile), kOldContent);
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"video.avi"});
}

TEST(AviSaveFailure, RenameFailureShowsFileReleaseAndRemovesTheTemporaryFile)
{
    TempDir dir;
    const std::string strFile = dir.File("video.avi");
    const CFrameList frames = MakeFrames(4, 4, 2);
    BoxRecorder boxes;
    {
        CAviWriter obj(strFile.c_str(), 15);
        ASSERT_TRUE(obj.OpenWrite() && obj.CopyFormat(0, frames) && obj.CreateStream() && obj.MakeCompressedStream());
        ASSERT_TRUE(obj.WriteFrame(0, frames) && obj.WriteFrame(1, frames));
        // Something else takes the name meanwhile, and a file cannot be renamed over a folder.
        ASSERT_EQ(::mkdir(strFile.c_str(), 0755), 0);
    }
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{"Error: AVIFileRelease"});
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].strReason, strFile + ": the finished file cannot be put in its place: it is a folder");
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"video.avi"});
    struct stat st;
    ASSERT_EQ(::stat(strFile.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
}

// Complete gives the completion's result; the destructor then has nothing left to complete.
TEST(AviSaveFailure, CompleteReportsWhetherTheFileIsInPlace)
{
    const CFrameList frames = MakeFrames(4, 4, 2);
    enum class Before { Nothing, FolderTakesTheName, Abandon, Complete };
    const struct {
        Before before;
        bool bResult;
        std::vector<std::string> boxes;
    } kCases[] = {
        {Before::Nothing, true, {}},
        {Before::FolderTakesTheName, false, {"Error: AVIFileRelease"}},
        {Before::Abandon, false, {}},
        {Before::Complete, false, {}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(int(c.before));
        TempDir dir;
        const std::string strFile = dir.File("video.avi");
        BoxRecorder boxes;
        {
            CAviWriter obj(strFile.c_str(), 15);
            ASSERT_TRUE(obj.OpenWrite() && obj.CopyFormat(0, frames) && obj.CreateStream() && obj.MakeCompressedStream());
            ASSERT_TRUE(obj.WriteFrame(0, frames) && obj.WriteFrame(1, frames));
            switch (c.before) {
            case Before::Nothing: break;
            case Before::FolderTakesTheName: ASSERT_EQ(::mkdir(strFile.c_str(), 0755), 0); break;
            case Before::Abandon: obj.Abandon(); break;
            case Before::Complete: ASSERT_TRUE(obj.Complete()); break;
            }
            EXPECT_EQ(obj.Complete(), c.bResult);
        }
        EXPECT_EQ(boxes.Texts(), c.boxes);
        struct stat st;
        const bool bFile = ::stat(strFile.c_str(), &st) == 0 && S_ISREG(st.st_mode);
        EXPECT_EQ(bFile, c.bResult || c.before == Before::Complete);
    }
}

} // namespace
