// The retry of a system call that a signal interrupted.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/avifile/retry.h"
#include <sys/wait.h>
#include <utility>
#include <vector>

namespace {

// A call that a signal interrupts is made again; other failures and results are returned as
// they came.
TEST(RetryInterrupted, CallsAgainOnlyWhileInterrupted)
{
    struct Case {
        const char* pszName;
        std::vector<std::pair<int, int>> results;  // what the call returns each time, with errno
        int nExpected;
        int nErrno;
        std::size_t nCalls;
    };
    const Case cases[] = {
        {"AtOnce", {{5, 0}}, 5, 0, 1},
        {"AfterTwoInterruptions", {{-1, EINTR}, {-1, EINTR}, {3, 0}}, 3, 0, 3},
        {"OtherFailure", {{-1, EINTR}, {-1, EIO}, {0, 0}}, -1, EIO, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        std::size_t nCalls = 0;
        errno = 0;
        const int nResult = avifile::RetryInterrupted([&] {
            const auto [nReturn, nErrno] = c.results[nCalls++];
            errno = nErrno;
            return nReturn;
        });
        EXPECT_EQ(nResult, c.nExpected);
        EXPECT_EQ(errno, c.nErrno);
        EXPECT_EQ(nCalls, c.nCalls);
    }

    // A real one: a read of an empty pipe interrupted by a timer signal goes on and gets the byte.
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    struct sigaction action {};
    action.sa_handler = [](int) {};
    sigemptyset(&action.sa_mask);
    struct sigaction previous {};
    ASSERT_EQ(sigaction(SIGALRM, &action, &previous), 0);  // no SA_RESTART: read fails with EINTR
    const pid_t nChild = fork();
    ASSERT_GE(nChild, 0);
    if (nChild == 0) {
        usleep(300000);
        (void)!::write(fds[1], "x", 1);
        _exit(0);
    }
    itimerval timer{};
    timer.it_value.tv_usec = 50000;
    timer.it_interval.tv_usec = 50000;
    setitimer(ITIMER_REAL, &timer, nullptr);
    char c = 0;
    const ssize_t nRead = avifile::RetryInterrupted([&] { return ::read(fds[0], &c, 1); });
    timer = itimerval{};
    setitimer(ITIMER_REAL, &timer, nullptr);
    sigaction(SIGALRM, &previous, nullptr);
    EXPECT_EQ(nRead, 1);
    EXPECT_EQ(c, 'x');
    ::close(fds[0]);
    ::close(fds[1]);
    int nStatus = 0;
    waitpid(nChild, &nStatus, 0);
}

} // namespace
