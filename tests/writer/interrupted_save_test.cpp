// A save cut off by a signal: Ctrl+C, SIGTERM and SIGHUP end the process as killed by the signal,
// the temporary file goes with it, and the target keeps its old content. Each save runs in a child
// process that stops half way through its frames and waits there until it is signalled.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <gtest/gtest.h>

#include "tests/writer/writer_support.h"
#include "video/aviwriter.h"

using namespace writertest;

namespace {

const std::vector<std::uint8_t> kOldContent = {'o', 'l', 'd', ' ', 'v', 'i', 'd', 'e', 'o'};
constexpr char kTempPrefix[] = ".video.avi.mendora-unfinished-";

constexpr int kOwnHandlerStatus = 42;

void OwnHandler(int) { ::_exit(kOwnHandlerStatus); }

// The child: writes half the frames, says so on ready, waits until go is closed, writes the
// rest. The save's outcome is its exit status.
[[noreturn]] void SaveWithAPause(const std::string& strFile, const CFrameList& frames, const int ready[2],
                                 const int go[2])
{
    ::close(ready[0]);
    ::close(go[1]);
    const int nReady = ready[1], nGo = go[0];
    BoxRecorder boxes;
    bool bOk = false;
    {
        CAviWriter obj(strFile.c_str(), 15);
        bOk = obj.OpenWrite() && obj.CopyFormat(0, frames) && obj.CreateStream() && obj.MakeCompressedStream();
        const int nHalf = int(frames.size()) / 2;
        for (int i = 0; bOk && i < int(frames.size()); ++i) {
            if (i == nHalf) {
                char c = 'r';
                bOk = ::write(nReady, &c, 1) == 1;
                ssize_t n;
                while ((n = ::read(nGo, &c, 1)) < 0 && errno == EINTR) {
                }
            }
            bOk = bOk && obj.WriteFrame(i, frames);
        }
    }
    ::_exit(bOk && boxes.Texts().empty() ? 0 : 1);
}

TEST(InterruptedSave, SignalRemovesTheTemporaryFileAndEndsTheProcessAsKilledByIt)
{
    const struct Case {
        const char* pszName;
        int nSignal;
        bool bOwnHandler;  // the process has a handler of its own for the signal
    } cases[] = {
        {"Ctrl+C", SIGINT, false},
        {"SIGTERM", SIGTERM, false},
        {"SIGHUP", SIGHUP, false},
        // The process's own handler still runs, after the file is gone.
        {"SIGTERM with its own handler", SIGTERM, true},
    };
    // Frames large enough that the first half has gone to the kernel before the pause.
    const CFrameList frames = MakeFrames(320, 240, 8);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        TempDir dir;
        const std::string strFile = dir.File("video.avi");
        WriteFile(strFile, kOldContent);
        int ready[2], go[2];
        ASSERT_EQ(::pipe(ready), 0);
        ASSERT_EQ(::pipe(go), 0);
        const pid_t pid = ::fork();
        if (pid == 0) {
            if (c.bOwnHandler)
                ::signal(c.nSignal, OwnHandler);
            SaveWithAPause(strFile, frames, ready, go);
        }
        ::close(ready[1]);
        ::close(go[0]);
        char c1 = 0;
        ASSERT_EQ(::read(ready[0], &c1, 1), 1) << "the child did not reach the middle of its save";
        const std::vector<std::string> during = dir.Names();
        ASSERT_EQ(during.size(), 2u);
        EXPECT_EQ(during[0].rfind(kTempPrefix, 0), 0u) << during[0];

        ASSERT_EQ(::kill(pid, c.nSignal), 0);
        // Were the signal not to end it, the child would go on and finish the save.
        ::close(go[1]);
        int nStatus = 0;
        ASSERT_EQ(::waitpid(pid, &nStatus, 0), pid);
        ::close(ready[0]);
        if (c.bOwnHandler) {
            EXPECT_TRUE(WIFEXITED(nStatus) && WEXITSTATUS(nStatus) == kOwnHandlerStatus) << nStatus;
        } else {
            EXPECT_TRUE(WIFSIGNALED(nStatus)) << nStatus;
            EXPECT_EQ(WTERMSIG(nStatus), c.nSignal);
        }
        EXPECT_EQ(dir.Names(), std::vector<std::string>{"video.avi"});
        EXPECT_EQ(ReadFile(strFile), kOldContent);
    }
}

// A signal the process ignores (nohup, a background job) does not stop the save.
TEST(InterruptedSave, IgnoredSignalLetsTheSaveFinish)
{
    const CFrameList frames = MakeFrames(64, 48, 4);
    TempDir dir;
    const std::string strFile = dir.File("video.avi");
    WriteFile(strFile, kOldContent);
    int ready[2], go[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(go), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::signal(SIGHUP, SIG_IGN);
        SaveWithAPause(strFile, frames, ready, go);
    }
    ::close(ready[1]);
    ::close(go[0]);
    char c = 0;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    ASSERT_EQ(::kill(pid, SIGHUP), 0);
    ::close(go[1]);  // the child goes on
    int nStatus = 0;
    ASSERT_EQ(::waitpid(pid, &nStatus, 0), pid);
    ::close(ready[0]);
    EXPECT_TRUE(WIFEXITED(nStatus) && WEXITSTATUS(nStatus) == 0) << nStatus;
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"video.avi"});
    std::string strError;
    const auto dump = DumpAvi(strFile, &strError);
    ASSERT_TRUE(dump) << strError;
    EXPECT_EQ(dump->samples.size(), frames.size());
}

} // namespace
