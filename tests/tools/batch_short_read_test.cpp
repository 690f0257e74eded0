// A video that holds fewer frames than its header names: mendo-batch works with the frames there
// are, as a load in the program does, says so in one warning line and still exits with 0.
#include <algorithm>
#include <cstring>
#include <iterator>
#include <gtest/gtest.h>

#include "tests/writer/save_steps.h"
#include "tests/writer/writer_support.h"

using namespace writertest;

namespace {

constexpr int kFrames = 30;
constexpr DWORD kWidth = 16, kHeight = 8;

ProcessResult RunBatch(const std::vector<std::string>& args)
{
    std::vector<std::string> command{MENDO_BATCH_PATH};
    command.insert(command.end(), args.begin(), args.end());
    return RunProcess(command);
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
        const std::string strWarning = *c.pszWarning ? "warning: " + strInput + c.pszWarning : "";

        const std::string strOutput = dir.File(std::string("out-") + c.pszFile);
        const ProcessResult save = RunBatch({strInput, strOutput});
        EXPECT_EQ(save.nStatus, 0);
        EXPECT_EQ(save.strErr, strWarning);
        const auto written = DumpAvi(strOutput, &strError);
        ASSERT_TRUE(written) << strError;
        EXPECT_EQ(written->samples.size(), std::size_t(c.nFramesThere));

        const ProcessResult info = RunBatch({"--info", strInput});
        EXPECT_EQ(info.nStatus, 0);
        EXPECT_EQ(info.strErr, strWarning);
        EXPECT_EQ(info.strOut.rfind("frames: " + std::to_string(c.nFramesThere) + "\n", 0), 0u) << info.strOut;
        EXPECT_EQ(info.strOut.find("header frames:") == std::string::npos, !*c.pszHeaderFrames) << info.strOut;
        EXPECT_NE(info.strOut.find(c.pszHeaderFrames), std::string::npos) << info.strOut;
    }
}

} // namespace
