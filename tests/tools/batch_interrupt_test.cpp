// mendo-batch cut off by a signal while it writes: it ends as killed by the
// signal, the target keeps its old content and no temporary file is left beside it.
//
// The test sees the temporary file appear (inotify), stops mendo-batch there (SIGSTOP) and sends
// the signal while it is held, so the signal always lands in the middle of the save.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "files/retry.h"
#include "tests/writer/save_steps.h"
#include "tests/writer/writer_support.h"

extern char** environ;

using namespace writertest;

namespace {

const std::vector<std::uint8_t> kOldContent = {'o', 'l', 'd', ' ', 'v', 'i', 'd', 'e', 'o'};

enum class Attempt { kInterrupted, kFinishedFirst, kBroken };

// One run: mendo-batch from strInput to strOutput, signalled once its temporary file exists.
// kFinishedFirst when it was done before it could be stopped, which proves nothing either way.
Attempt RunAndInterrupt(const std::string& strInput, const std::string& strOutput, const TempDir& outDir,
                        int nSignal, int* pnStatus)
{
    const int nNotify = ::inotify_init1(IN_CLOEXEC);
    if (nNotify < 0 || ::inotify_add_watch(nNotify, outDir.Path().c_str(), IN_CREATE) < 0)
        return Attempt::kBroken;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> args = {MENDO_BATCH_PATH, "-y", "--filter", "median", strInput, strOutput};
    std::vector<char*> argv;
    for (std::string& str : args)
        argv.push_back(str.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int nSpawn = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (nSpawn != 0) {
        ::close(nNotify);
        return Attempt::kBroken;
    }
    // Whichever comes first: the temporary file, or the end of mendo-batch.
    const int nPidFd = int(::syscall(SYS_pidfd_open, pid, 0));
    pollfd fds[2] = {{nNotify, POLLIN, 0}, {nPidFd, POLLIN, 0}};
    avifile::RetryInterrupted([&] { return ::poll(fds, nPidFd >= 0 ? 2 : 1, -1); });
    ::kill(pid, SIGSTOP);
    int nStatus = 0;
    ::waitpid(pid, &nStatus, WUNTRACED);
    Attempt attempt = Attempt::kBroken;
    if (WIFSTOPPED(nStatus)) {
        // Stopped with the temporary file still there: the save is under way.
        attempt = outDir.Names().size() == 2 ? Attempt::kInterrupted : Attempt::kFinishedFirst;
        ::kill(pid, attempt == Attempt::kInterrupted ? nSignal : SIGKILL);
        ::kill(pid, SIGCONT);
        ::waitpid(pid, &nStatus, 0);
    } else if (WIFEXITED(nStatus) && WEXITSTATUS(nStatus) == 0) {
        attempt = Attempt::kFinishedFirst;
    }
    *pnStatus = nStatus;
    if (nPidFd >= 0)
        ::close(nPidFd);
    ::close(nNotify);
    return attempt;
}

TEST(MendoBatchInterrupted, SignalDuringTheSaveRemovesTheTemporaryFileAndKeepsTheTarget)
{
    TempDir inDir;
    const std::string strInput = inDir.File("input.avi");
    {
        BoxRecorder boxes;
        ASSERT_TRUE(SaveFrames(strInput.c_str(), MakeFrames(640, 480, 40)).bOk);
    }
    const struct {
        const char* pszName;
        int nSignal;
    } cases[] = {{"Ctrl+C", SIGINT},   {"Ctrl+\\", SIGQUIT}, {"SIGTERM", SIGTERM},
                 {"SIGHUP", SIGHUP},   {"SIGUSR1", SIGUSR1}, {"SIGXCPU", SIGXCPU}};
    // Ctrl+\\ and SIGXCPU would leave a core file.
    const rlimit noCore{0, 0};
    ASSERT_EQ(::setrlimit(RLIMIT_CORE, &noCore), 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszName);
        // A save that wins the race to its end is run again: it says nothing about the signal.
        constexpr int kAttempts = 5;
        Attempt attempt = Attempt::kFinishedFirst;
        for (int i = 0; i < kAttempts && attempt == Attempt::kFinishedFirst; ++i) {
            TempDir outDir;
            const std::string strOutput = outDir.File("out.avi");
            WriteFile(strOutput, kOldContent);
            int nStatus = 0;
            attempt = RunAndInterrupt(strInput, strOutput, outDir, c.nSignal, &nStatus);
            if (attempt != Attempt::kInterrupted)
                continue;
            EXPECT_TRUE(WIFSIGNALED(nStatus)) << nStatus;
            EXPECT_EQ(WTERMSIG(nStatus), c.nSignal);
            EXPECT_EQ(outDir.Names(), std::vector<std::string>{"out.avi"});
            EXPECT_EQ(ReadFile(strOutput), kOldContent);
        }
        EXPECT_EQ(attempt, Attempt::kInterrupted) << "mendo-batch was never caught in the middle of its save";
    }
}

} // namespace
