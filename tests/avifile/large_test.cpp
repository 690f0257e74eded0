// An OpenDML file over 1 GiB, made by the ffmpeg tool at test time and deleted after: the frames
// of every RIFF are read, and the length comes from the OpenDML index, not from the first RIFF's
// headers.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "tests/avifile/avitestutil.h"

namespace {

using namespace testavi;

constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr int kFrames = 400;  // 2.76 MB each: 1.1 GB, past the 1 GiB of the first RIFF
constexpr std::size_t kRowBytes = std::size_t(kWidth) * 3;

// Row y of frame n: every byte of it says which frame and which row it is.
void FillRow(std::uint8_t* pRow, int n, int y)
{
    std::memset(pRow, (n * 7 + y) & 0xFF, kRowBytes);
    pRow[0] = std::uint8_t(n);
    pRow[1] = std::uint8_t(n >> 8);
}

TEST(LargeOpenDml, EveryFrameOfAFileOverOneGibibyte)
{
    if (std::system("ffmpeg -hide_banner -loglevel quiet -version >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "the ffmpeg tool is not on PATH";
    TempFile file("large-opendml.avi");
    const std::string strCommand = "ffmpeg -hide_banner -loglevel error -y -f rawvideo -pix_fmt bgr24 -s " +
                                   std::to_string(kWidth) + "x" + std::to_string(kHeight) +
                                   " -r 25 -i - -c:v rawvideo -pix_fmt bgr24 '" + file.Path() + "'";
    FILE* pPipe = popen(strCommand.c_str(), "w");
    ASSERT_NE(pPipe, nullptr);
    Bytes frame(kRowBytes * kHeight);
    for (int n = 0; n < kFrames; ++n) {
        for (int y = 0; y < kHeight; ++y)
            FillRow(&frame[std::size_t(y) * kRowBytes], n, y);
        ASSERT_EQ(std::fwrite(frame.data(), 1, frame.size(), pPipe), frame.size());
    }
    ASSERT_EQ(pclose(pPipe), 0);
    struct stat st {};
    ASSERT_EQ(stat(file.CPath(), &st), 0);
    ASSERT_GT(st.st_size, 1ll << 30);

    OpenVideo video(file.CPath());
    ASSERT_NE(video.pGetFrame, nullptr);
    EXPECT_EQ(video.fileInfo.dwLength, DWORD(kFrames));
    EXPECT_EQ(video.streamInfo.dwLength, DWORD(kFrames));
    std::vector<std::uint8_t> row(kRowBytes);
    for (int n = 0; n < kFrames; ++n) {
        const BITMAPINFOHEADER* pbi = video.Frame(n);
        ASSERT_NE(pbi, nullptr) << "frame " << n;
        ASSERT_EQ(pbi->biHeight, kHeight);
        const std::size_t nStride = Stride(kWidth, 24);
        for (int y = 0; y < kHeight; ++y) {
            FillRow(row.data(), n, y);
            const std::uint8_t* pRow = BitsOf(pbi) + std::size_t(kHeight - 1 - y) * nStride;
            ASSERT_EQ(std::memcmp(pRow, row.data(), kRowBytes), 0) << "frame " << n << " row " << y;
        }
    }
    EXPECT_EQ(video.Frame(kFrames), nullptr);
}

} // namespace
