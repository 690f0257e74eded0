// A save cut off by a signal: each one that ends a process ends it as killed by the signal,
// the temporary file goes with it, and the target keeps its old content. Each save runs in a child
// process that stops half way through its frames and waits there until it is signalled.
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>

#include "files/retry.h"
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
                avifile::RetryInterrupted([&] { return ::read(nGo, &c, 1); });
            }
            bOk = bOk && obj.WriteFrame(i, frames);
        }
    }
    ::_exit(bOk && boxes.Texts().empty() ? 0 : 1);
}

// The child of SaveWithAPause as the test sees it.
struct PausedSave {
    pid_t pid = -1;
    int nReady = -1;  // read end of ready
    int nGo = -1;     // write end of go: closing it lets the child go on
};

// Forks the child, which first calls prepare (its own signal dispositions), and waits until the
// child has written half of the frames.
void StartPausedSave(const std::string& strFile, const CFrameList& frames, const std::function<void()>& prepare,
                     PausedSave* pSave)
{
    int ready[2], go[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(go), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        prepare();
        SaveWithAPause(strFile, frames, ready, go);
    }
    ::close(ready[1]);
    ::close(go[0]);
    *pSave = PausedSave{pid, ready[0], go[1]};
    char c = 0;
    ASSERT_EQ(::read(ready[0], &c, 1), 1) << "the child did not reach the middle of its save";
}

// Sends the signal, then lets the child go on, and returns its wait status. Were the signal not
// to end it, the child would finish the save.
int SignalAndLetGo(const PausedSave& save, int nSignal)
{
    EXPECT_EQ(::kill(save.pid, nSignal), 0);
    ::close(save.nGo);
    int nStatus = 0;
    EXPECT_EQ(::waitpid(save.pid, &nStatus, 0), save.pid);
    ::close(save.nReady);
    return nStatus;
}

TEST(InterruptedSave, SignalRemovesTheTemporaryFileAndEndsTheProcessAsKilledByIt)
{
    const struct Case {
        const char* pszName;
        int nSignal;
        bool bOwnHandler;  // the process has a handler of its own for the signal
    } cases[] = {
        {"Ctrl+C", SIGINT, false},
        {"Ctrl+\\", SIGQUIT, false},
        {"SIGTERM", SIGTERM, false},
        {"SIGHUP", SIGHUP, false},
        {"SIGPIPE", SIGPIPE, false},
        {"SIGUSR1", SIGUSR1, false},
        {"SIGUSR2", SIGUSR2, false},
        {"SIGALRM", SIGALRM, false},
        {"SIGVTALRM", SIGVTALRM, false},
        {"SIGPROF", SIGPROF, false},
        {"SIGXCPU", SIGXCPU, false},
        {"SIGXFSZ", SIGXFSZ, false},
        {"SIGABRT", SIGABRT, false},
        {"SIGSYS", SIGSYS, false},
        {"SIGPWR", SIGPWR, false},
        {"first real-time signal", SIGRTMIN, false},
        {"last real-time signal", SIGRTMAX, false},
        // The process's own handler still runs, after the file is gone.
        {"SIGTERM with its own handler", SIGTERM, true},
        {"SIGUSR1 with its own handler", SIGUSR1, true},
    };
    // Frames large enough that the first half has gone to the kernel before the pause.
    const CFrameList frames = MakeFrames(320, 240, 8);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        TempDir dir;
        const std::string strFile = dir.File("video.avi");
        WriteFile(strFile, kOldContent);
        const auto prepare = [&c] {
            // The signals that dump core do it nowhere here.
            const rlimit noCore{0, 0};
            ::setrlimit(RLIMIT_CORE, &noCore);
            if (c.bOwnHandler)
                ::signal(c.nSignal, OwnHandler);
        };
        PausedSave save;
        ASSERT_NO_FATAL_FAILURE(StartPausedSave(strFile, frames, prepare, &save));
        const std::vector<std::string> during = dir.Names();
        ASSERT_EQ(during.size(), 2u);
        EXPECT_EQ(during[0].rfind(kTempPrefix, 0), 0u) << during[0];

        const int nStatus = SignalAndLetGo(save, c.nSignal);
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

// Whether a process that dumps core here leaves a file named core* in its current folder, as
// the kernel's plain pattern says; not when cores go to a program or another folder.
bool CoresLandInTheCurrentFolder()
{
    std::ifstream pattern("/proc/sys/kernel/core_pattern");
    std::string strPattern;
    std::getline(pattern, strPattern);
    rlimit limit{};
    return strPattern.rfind("core", 0) == 0 && strPattern.find('/') == std::string::npos &&
           ::getrlimit(RLIMIT_CORE, &limit) == 0 && limit.rlim_max == RLIM_INFINITY;
}

// A signal whose default action dumps core still dumps it after the temporary file is gone.
TEST(InterruptedSave, SignalThatDumpsCoreStillDumpsIt)
{
    if (!CoresLandInTheCurrentFolder())
        GTEST_SKIP() << "core dumps do not land in the current folder here";
    const CFrameList frames = MakeFrames(64, 48, 4);
    for (int nSignal : {SIGQUIT, SIGABRT}) {
        SCOPED_TRACE(nSignal);
        TempDir dir, cores;
        const std::string strFile = dir.File("video.avi");
        WriteFile(strFile, kOldContent);
        const auto prepare = [&cores] {
            const rlimit unlimited{RLIM_INFINITY, RLIM_INFINITY};
            ::setrlimit(RLIMIT_CORE, &unlimited);
            if (::chdir(cores.Path().c_str()) != 0)
                ::_exit(126);  // no core folder: the status check below fails
        };
        PausedSave save;
        ASSERT_NO_FATAL_FAILURE(StartPausedSave(strFile, frames, prepare, &save));
        const int nStatus = SignalAndLetGo(save, nSignal);
        EXPECT_TRUE(WIFSIGNALED(nStatus) && WTERMSIG(nStatus) == nSignal) << nStatus;
        EXPECT_TRUE(WCOREDUMP(nStatus)) << nStatus;
        EXPECT_FALSE(cores.Names().empty()) << "no core file";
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
    PausedSave save;
    ASSERT_NO_FATAL_FAILURE(StartPausedSave(strFile, frames, [] { ::signal(SIGHUP, SIG_IGN); }, &save));
    const int nStatus = SignalAndLetGo(save, SIGHUP);
    EXPECT_TRUE(WIFEXITED(nStatus) && WEXITSTATUS(nStatus) == 0) << nStatus;
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"video.avi"});
    std::string strError;
    const auto dump = DumpAvi(strFile, &strError);
    ASSERT_TRUE(dump) << strError;
    EXPECT_EQ(dump->samples.size(), frames.size());
}

} // namespace
