// The file class the reader reads through: exact reads at any offset, small reads served from
// its block in any order, a file cut short under it as a read that says so, and the retry of a
// call a signal interrupted.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "files/inputfile.h"
#include "files/retry.h"
#include "system/failure.h"
#include "tests/avifile/avitestutil.h"

namespace {

using namespace testavi;

Bytes Numbered(std::size_t nSize)
{
    Bytes bytes(nSize);
    for (std::size_t i = 0; i < nSize; ++i)
        bytes[i] = std::uint8_t(i * 2654435761u >> 13);
    return bytes;
}

TEST(InputFile, ReadsGiveTheFileBytesUntilTheFileShrinks)
{
    constexpr std::size_t kSize = 200000;
    const Bytes bytes = Numbered(kSize);
    TempFile file("input.bin", bytes);
    avifile::ClearFailure();
    auto pFile = avifile::InputFile::Open(file.CPath());
    ASSERT_NE(pFile, nullptr) << avifile::Failure();
    EXPECT_EQ(pFile->Size(), kSize);

    // Exact reads, and small reads through a span in an order that leaves the block each time.
    struct Piece {
        std::uint64_t nAt;
        std::size_t nLength;
    };
    const Piece pieces[] = {{0, kSize}, {kSize - 1, 1}, {5, 12}, {150000, 40}, {16380, 10}, {8, 9000}, {0, 4}};
    const avifile::FileSpan span = pFile->Span();
    for (const Piece& piece : pieces) {
        SCOPED_TRACE(piece.nAt);
        const Bytes expected(bytes.begin() + std::ptrdiff_t(piece.nAt),
                             bytes.begin() + std::ptrdiff_t(piece.nAt + piece.nLength));
        Bytes got(piece.nLength);
        ASSERT_TRUE(pFile->ReadAt(piece.nAt, got.data(), got.size()));
        EXPECT_EQ(got, expected);
        EXPECT_EQ(span.Window(piece.nAt, piece.nLength).Bytes(), expected);
    }
    // Past the window a span reads nothing.
    std::uint32_t n = 7;
    EXPECT_FALSE(span.Read(kSize - 2, &n));
    EXPECT_EQ(n, 7u);

    // Cut short under the open file: what it still holds reads as before, a read that reaches
    // past the cut fails with the reason, and the span reads zeros there.
    ASSERT_EQ(::truncate(file.CPath(), 100000), 0);
    Bytes got(1000);
    ASSERT_TRUE(pFile->ReadAt(99000, got.data(), got.size()));
    EXPECT_EQ(got, Bytes(bytes.begin() + 99000, bytes.begin() + 100000));
    avifile::ClearFailure();
    EXPECT_FALSE(pFile->ReadAt(99500, got.data(), got.size()));
    EXPECT_EQ(avifile::Failure(), "the file shrank while it was being read: another program cut it short or rewrote it");
    EXPECT_EQ(span.Window(180000, 8).Bytes(), Bytes(8, 0));
}

// Rows read each into its own place, in file order or the opposite, over more rows than one call
// takes; bytes between the places stay as they were; a file cut short inside a row says so.
TEST(InputFile, RowsGoEachToItsPlace)
{
    constexpr std::size_t kRowBytes = 7, kStride = 10, kRows = 1500;
    const Bytes bytes = Numbered(kRowBytes * kRows + 3);
    TempFile file("rows.bin", bytes);
    auto pFile = avifile::InputFile::Open(file.CPath());
    ASSERT_NE(pFile, nullptr) << avifile::Failure();
    for (const bool bReversed : {false, true}) {
        SCOPED_TRACE(bReversed ? "last row first" : "first row first");
        Bytes got(kStride * kRows, 0xEE);
        std::uint8_t* pFirst = got.data() + (bReversed ? (kRows - 1) * kStride : 0);
        const std::ptrdiff_t nStep = bReversed ? -std::ptrdiff_t(kStride) : std::ptrdiff_t(kStride);
        ASSERT_TRUE(pFile->ReadRowsAt(3, kRowBytes, kRows, pFirst, nStep)) << avifile::Failure();
        Bytes expected(kStride * kRows, 0xEE);
        for (std::size_t r = 0; r < kRows; ++r) {
            const std::size_t nPlace = bReversed ? kRows - 1 - r : r;
            std::copy_n(bytes.begin() + std::ptrdiff_t(3 + r * kRowBytes), kRowBytes,
                        expected.begin() + std::ptrdiff_t(nPlace * kStride));
        }
        EXPECT_EQ(got, expected);
    }
    ASSERT_EQ(::truncate(file.CPath(), off_t(3 + kRowBytes * 1200 + 4)), 0);
    Bytes got(kStride * kRows);
    avifile::ClearFailure();
    EXPECT_FALSE(pFile->ReadRowsAt(3, kRowBytes, kRows, got.data(), kStride));
    EXPECT_EQ(avifile::Failure(), "the file shrank while it was being read: another program cut it short or rewrote it");
}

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
