// A compressed output past 1 GiB: mendo-batch goes on into OpenDML RIFFs, and FFmpeg decodes every
// frame of it to exactly the frames of the input.
#include <cstring>
#include <sstream>
#include <gtest/gtest.h>

#include "tests/writer/rawavi.h"
#include "tests/writer/writer_support.h"

using namespace writertest;

namespace {

constexpr DWORD kWidth = 1280;
constexpr DWORD kHeight = 720;
// Noise does not compress: 400 frames of 2.76 MB are 1.1 GB in Ut Video too.
constexpr int kFrames = 400;
constexpr unsigned kPatterns = 5;

// The per-frame digests FFmpeg gives for the frames it decodes from strFile, as 24-bit BGR.
std::string FrameDigests(const std::string& strFile)
{
    const ProcessResult result =
        RunProcess({"ffmpeg", "-v", "error", "-i", strFile, "-pix_fmt", "bgr24", "-f", "framemd5", "-"});
    EXPECT_EQ(result.nStatus, 0) << result.strErr;
    return result.strOut;
}

TEST(BatchLarge, CompressedOutputPastOneGibibyteReadsBackInFfmpeg)
{
    if (!HaveProgram("ffmpeg"))
        GTEST_SKIP() << "ffmpeg is not installed";
    TempDir dir;
    const std::string strInput = dir.File("input.avi");
    {
        BoxRecorder boxes;
        std::vector<CDib> patterns;
        for (unsigned i = 0; i < kPatterns; ++i)
            patterns.push_back(MakeFrame(kWidth, kHeight, i + 1));
        CDib frame = patterns[0];
        ASSERT_TRUE(WriteRawAvi(strInput, frame, kFrames, [&](CDib& dib, int n) {
            const CDib& source = patterns[unsigned(n) % kPatterns];
            std::memcpy(dib.GetBits(), source.GetBits(), std::size_t(dib.GetLineWidth()) * dib.GetHeight());
            // The frame's number in its first bytes: no two frames are the same.
            std::memcpy(dib.GetBits(), &n, sizeof(n));
        }));
    }
    const std::string strOutput = dir.File("output.avi");
    const ProcessResult result = RunProcess({MENDO_BATCH_PATH, "--codec", "utvideo", strInput, strOutput});
    ASSERT_EQ(result.nStatus, 0) << result.strErr;

    std::string strError;
    const auto dump = DumpAvi(strOutput, &strError);
    ASSERT_TRUE(dump) << strError;
    EXPECT_GT(dump->nFileSize, std::uint64_t(1) << 30);
    EXPECT_GE(dump->riffs.size(), 2u);
    EXPECT_EQ(dump->strOdmlId, "LIST");
    EXPECT_EQ(dump->dmlhTotalFrames, std::uint32_t(kFrames));

    // One line per frame after the '#' lines of the header.
    const std::string strExpected = FrameDigests(strInput);
    std::istringstream lines(strExpected);
    int nFrameLines = 0;
    for (std::string strLine; std::getline(lines, strLine);)
        nFrameLines += !strLine.empty() && strLine[0] != '#';
    ASSERT_EQ(nFrameLines, kFrames);
    EXPECT_EQ(FrameDigests(strOutput), strExpected);
}

} // namespace
