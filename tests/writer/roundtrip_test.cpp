// Frames written by CAviWriter and read back by CAviReader are the same frames, byte for byte,
// row padding included.
#include <cstring>
#include <gtest/gtest.h>

#include "tests/writer/save_steps.h"
#include "tests/writer/writer_support.h"
#include "video/avireader.h"

using namespace writertest;

namespace {

struct Geometry {
    DWORD nWidth, nHeight;
    int nFrames;
};

class WriterRoundTrip : public ::testing::TestWithParam<Geometry> {};

TEST_P(WriterRoundTrip, ReaderGetsTheWrittenBytes)
{
    const Geometry g = GetParam();
    TempDir dir;
    const std::string strFile = dir.File("round.avi");
    const CFrameList frames = MakeFrames(g.nWidth, g.nHeight, g.nFrames);
    // Stays alive over both the save and the read, so the check for an empty list of boxes below
    // covers the two of them.
    BoxRecorder boxes;
    ASSERT_TRUE(SaveFrames(strFile.c_str(), frames).bOk);

    CFrameList read;
    CAviReader reader(strFile.c_str());
    ASSERT_TRUE(reader.OpenRead() && reader.GetFileInfo() && reader.GetVideoStream() && reader.ReadFrames(&read));
    EXPECT_TRUE(boxes.Texts().empty());
    // Must stop the test on a mismatch, because the loop indexes read by the positions of frames.
    ASSERT_EQ(read.size(), frames.size());
    for (std::size_t i = 0; i < frames.size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(read[i].GetWidth(), g.nWidth);
        ASSERT_EQ(read[i].GetHeight(), g.nHeight);
        ASSERT_EQ(read[i].GetBitCount(), 24);
        ASSERT_EQ(read[i].GetSize(), frames[i].GetSize());
        // Compares whole stored rows, not just pixels: at width 5 a row is 15 bytes plus 1 of
        // padding, so 4 rows make 64 bytes. MakeFrame fills the padding with generated bytes too,
        // so a writer or reader that zeroed it would be noticed.
        EXPECT_EQ(std::memcmp(read[i].GetBits(), frames[i].GetBits(), std::size_t(frames[i].GetLineWidth()) * g.nHeight), 0);
    }
}

// The widths give rows with 1 byte of padding (1, 5, 321), 2 bytes (2) and none (320).
INSTANTIATE_TEST_SUITE_P(Sizes, WriterRoundTrip,
                         ::testing::Values(Geometry{1, 1, 2}, Geometry{1, 7, 3}, Geometry{5, 4, 3}, Geometry{321, 7, 2},
                                           Geometry{320, 240, 1}, Geometry{2, 3, 1}),
                         [](const ::testing::TestParamInfo<Geometry>& param) {
                             return std::to_string(param.param.nWidth) + "x" + std::to_string(param.param.nHeight) +
                                    "x" + std::to_string(param.param.nFrames);
                         });

} // namespace
