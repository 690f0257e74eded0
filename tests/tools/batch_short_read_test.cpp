// A video that holds fewer frames than its header names: mendo-batch works with the frames there
// are, as a load in the program does, says so in one warning line and still exits with 0 (with 1
// when that line cannot be written).
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <gtest/gtest.h>

#include "tests/writer/save_steps.h"
#include "tests/tools/batchtest.h"
#include "tests/writer/writer_support.h"

using namespace writertest;
using namespace batchtest;

namespace {

constexpr int kFrames = 30;
constexpr DWORD kWidth = 16, kHeight = 8;

// The wait status of a run whose standard error is a pipe no one reads any more, as under
// `mendo-batch ... 2>&1 | true`.
int RunWithStderrClosed(const std::vector<std::string>& args)
{
    int fds[2];
    if (::pipe(fds) != 0)
        return -1;
    ::close(fds[0]);
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int nNull = ::open("/dev/null", O_RDWR);
        ::dup2(nNull, 0);
        ::dup2(nNull, 1);
        ::dup2(fds[1], 2);
        std::vector<char*> argv;
        for (const std::string& str : args)
            argv.push_back(const_cast<char*>(str.c_str()));
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(fds[1]);
    int nStatus = -1;
    if (pid < 0 || ::waitpid(pid, &nStatus, 0) != pid)
        return -1;
    return nStatus;
}

// Where the stream header's length lies: 'strh', its size, then 32 bytes of its body.
std::size_t StrhLengthOffset(const std::vector<std::uint8_t>& bytes)
{
    static const std::uint8_t kStrh[] = {'s', 't', 'r', 'h'};
    const auto it = std::search(bytes.begin(), bytes.end(), std::begin(kStrh), std::end(kStrh));
    return it == bytes.end() ? 0 : std::size_t(it - bytes.begin()) + 8 + 32;
}

TEST(MendoBatchShortRead, FewerFramesThanTheHeaderNamesGiveOneWarningAndExitZero)
{
    TempDir dir;
    const std::string strWhole = dir.File("whole.avi");
    {
        BoxRecorder boxes;
        ASSERT_TRUE(SaveFrames(strWhole.c_str(), MakeFrames(kWidth, kHeight, kFrames)).bOk);
    }
    const std::vector<std::uint8_t> whole = ReadFile(strWhole);
    std::string strError;
    const auto dump = DumpAvi(strWhole, &strError);
    ASSERT_TRUE(dump) << strError;
    ASSERT_EQ(dump->samples.size(), std::size_t(kFrames));

    // Cut inside frame 12: the index at the end goes too, and a scan finds frames 0 to 11.
    std::vector<std::uint8_t> cut(whole.begin(), whole.begin() + std::ptrdiff_t(dump->samples[12].nPos + 8 + 100));
    WriteFile(dir.File("cut.avi"), cut);
    // Every frame there and indexed, but the header names ten times as many.
    std::vector<std::uint8_t> boasting = whole;
    const std::size_t nLength = StrhLengthOffset(boasting);
    ASSERT_NE(nLength, 0u);
    const DWORD nBoast = kFrames * 10;
    std::memcpy(&boasting[nLength], &nBoast, sizeof(nBoast));
    WriteFile(dir.File("boasting.avi"), boasting);

    const struct Case {
        const char* pszFile;
        int nFramesThere;
        const char* pszWarning;
        const char* pszHeaderFrames;  // --info's line, only when the header names another count
    } cases[] = {
        {"whole.avi", kFrames, "", ""},
        {"cut.avi", 12, " holds 12 of the 30 frames its header names\n", "header frames: 30\n"},
        {"boasting.avi", kFrames, " holds 30 of the 300 frames its header names\n", "header frames: 300\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszFile);
        const std::string strInput = dir.File(c.pszFile);
        const std::string strWarning = *c.pszWarning ? "mendo-batch: warning: " + strInput + c.pszWarning : "";
        // Standard error is no terminal here: the progress comes as one line at the end.
        const std::string strDone = "mendo-batch: " + strInput + ": frame " + std::to_string(c.nFramesThere) + " of " +
                                    std::to_string(c.nFramesThere) + " (100 %), 0:00 left\n";

        const std::string strOutput = dir.File(std::string("out-") + c.pszFile);
        const ProcessResult save = RunBatch({strInput, strOutput});
        EXPECT_EQ(save.nStatus, 0);
        EXPECT_EQ(save.strErr, strWarning + strDone);
        const auto written = DumpAvi(strOutput, &strError);
        ASSERT_TRUE(written) << strError;
        EXPECT_EQ(written->samples.size(), std::size_t(c.nFramesThere));

        // A warning that cannot be written is a failed run, not a death by SIGPIPE, and the save
        // leaves nothing unfinished behind; so does the progress line. With -q neither is
        // printed, and the run succeeds.
        const int nClosed = RunWithStderrClosed({MENDO_BATCH_PATH, "-y", strInput, dir.File("closed.avi")});
        EXPECT_TRUE(WIFEXITED(nClosed)) << nClosed;
        EXPECT_EQ(WEXITSTATUS(nClosed), 1);
        const int nQuiet = RunWithStderrClosed({MENDO_BATCH_PATH, "-y", "-q", strInput, dir.File("closed.avi")});
        EXPECT_TRUE(WIFEXITED(nQuiet)) << nQuiet;
        EXPECT_EQ(WEXITSTATUS(nQuiet), 0);
        for (const std::string& strName : dir.Names())
            EXPECT_EQ(strName.find("mendora-unfinished"), std::string::npos) << strName;

        const ProcessResult info = RunBatch({"--info", strInput});
        EXPECT_EQ(info.nStatus, 0);
        EXPECT_EQ(info.strErr, strWarning);
        EXPECT_EQ(info.strOut.rfind("frames: " + std::to_string(c.nFramesThere) + "\n", 0), 0u) << info.strOut;
        EXPECT_EQ(info.strOut.find("header frames:") == std::string::npos, !*c.pszHeaderFrames) << info.strOut;
        EXPECT_NE(info.strOut.find(c.pszHeaderFrames), std::string::npos) << info.strOut;
    }
}

} // namespace
