// What we write reads back in FFmpeg: one rawvideo bgr24 stream at 15/1 with every frame, and
// the decoded pixels are ours.
#include <gtest/gtest.h>

#include <sstream>

#include "tests/writer/save_steps.h"
#include "tests/writer/writer_support.h"

using namespace writertest;

namespace {

struct Geometry {
    DWORD nWidth, nHeight;
    int nFrames;
};

class WriterInterop : public ::testing::TestWithParam<Geometry> {
protected:
    // A skip raised in SetUp keeps the test body from running, so a machine without the two
    // programs reports skipped tests instead of failures.
    void SetUp() override
    {
        if (!HaveProgram("ffprobe") || !HaveProgram("ffmpeg"))
            GTEST_SKIP() << "ffprobe and ffmpeg are not installed";
    }
};

TEST_P(WriterInterop, FfmpegReadsOneBgr24StreamAtFifteenFpsWithOurPixels)
{
    const Geometry g = GetParam();
    TempDir dir;
    const std::string strFile = dir.File("interop.avi");
    const CFrameList frames = MakeFrames(g.nWidth, g.nHeight, g.nFrames);
    BoxRecorder boxes;
    // SaveFrames destroys its writer before it returns, so ffprobe and ffmpeg open a file that is
    // no longer being written.
    ASSERT_TRUE(SaveFrames(strFile.c_str(), frames).bOk);

    // With -count_frames ffprobe reads the stream through and counts, so nb_read_frames does not
    // rest on a header field. It prints the fields in its own order, which the expected line
    // follows, not in the order asked for here.
    const ProcessResult probe = RunProcess({"ffprobe", "-v", "error", "-count_frames", "-show_entries",
                                            "stream=codec_type,codec_name,pix_fmt,width,height,r_frame_rate,nb_read_frames",
                                            "-of", "csv=p=0", strFile});
    ASSERT_EQ(probe.nStatus, 0) << probe.strErr;
    EXPECT_TRUE(probe.strErr.empty()) << probe.strErr;
    std::ostringstream expected;
    expected << "rawvideo,video," << g.nWidth << "," << g.nHeight << ",bgr24,15/1," << g.nFrames << "\n";
    EXPECT_EQ(probe.strOut, expected.str()) << "one stream: codec, type, size, pixels, rate, frames";

    const ProcessResult decode =
        RunProcess({"ffmpeg", "-v", "error", "-i", strFile, "-f", "rawvideo", "-pix_fmt", "bgr24", "-"});
    ASSERT_EQ(decode.nStatus, 0) << decode.strErr;
    // Raw output has its top row first and no padding, so the frames are converted before they are
    // joined. Size 5x4 with 3 frames gives 15 * 4 * 3 = 180 bytes.
    std::string strExpected;
    for (const CDib& dib : frames) {
        const std::vector<std::uint8_t> pixels = TopDownPixels(dib);
        strExpected.append(pixels.begin(), pixels.end());
    }
    ASSERT_EQ(decode.strOut.size(), strExpected.size());
    EXPECT_TRUE(decode.strOut == strExpected) << "decoded pixels differ";
}

// DIB rows are padded to 4 bytes: width 5 takes 15 + 1 bytes and width 6 takes 18 + 2, while 320
// needs no padding.
INSTANTIATE_TEST_SUITE_P(Sizes, WriterInterop,
                         ::testing::Values(Geometry{1, 3, 2}, Geometry{5, 4, 3}, Geometry{321, 7, 2},
                                           Geometry{320, 240, 4}, Geometry{6, 2, 1}),
                         [](const ::testing::TestParamInfo<Geometry>& param) {
                             return std::to_string(param.param.nWidth) + "x" + std::to_string(param.param.nHeight) +
                                    "x" + std::to_string(param.param.nFrames);
                         });

} // namespace
