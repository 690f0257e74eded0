// The lossless encoders' pictures: a DIB row becomes the encoder's row, each byte where it
// belongs, at widths on either side of the vector code's steps.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "pixels/picturerows.h"

namespace {

// Turns one pseudo-random BGR row into a four-byte row and three planes, then compares whole
// buffers with what a plain per-pixel loop gives. The width is the test's parameter.
class PictureRows : public ::testing::TestWithParam<int> {};

TEST_P(PictureRows, EveryByteGoesWhereTheEncoderTakesIt)
{
    const int nWidth = GetParam();
    constexpr std::size_t kGuard = 64;
    constexpr std::uint8_t kUntouched = 0xEE;
    const std::size_t n = std::size_t(nWidth);
    std::vector<std::uint8_t> src(3 * n);
    std::uint32_t nSeed = 12345;
    for (std::uint8_t& b : src) {
        nSeed = nSeed * 1103515245u + 12345u;
        // The low bits of this generator repeat after short periods, so the byte comes from bits
        // 16 to 23.
        b = std::uint8_t(nSeed >> 16);
    }
    // The guard bytes are compared too, so a vector store past the row shows: at width 17 bytes 68
    // to 131 must stay 0xEE.
    std::vector<std::uint8_t> bgr0(4 * n + kGuard, kUntouched);
    std::vector<std::uint8_t> green(n + kGuard, kUntouched), blue(n + kGuard, kUntouched), red(n + kGuard, kUntouched);
    pixels::BgrRowToBgr0(src.data(), bgr0.data(), nWidth);
    pixels::BgrRowToPlanes(src.data(), green.data(), blue.data(), red.data(), nWidth);

    std::vector<std::uint8_t> expectedBgr0(4 * n + kGuard, kUntouched);
    std::vector<std::uint8_t> expectedGreen(green.size(), kUntouched), expectedBlue(blue.size(), kUntouched),
        expectedRed(red.size(), kUntouched);
    for (std::size_t x = 0; x < n; ++x) {
        expectedBgr0[4 * x] = expectedBlue[x] = src[3 * x];
        expectedBgr0[4 * x + 1] = expectedGreen[x] = src[3 * x + 1];
        expectedBgr0[4 * x + 2] = expectedRed[x] = src[3 * x + 2];
        // The fourth byte must be written as 0; left alone it would still be 0xEE.
        expectedBgr0[4 * x + 3] = 0;
    }
    EXPECT_EQ(bgr0, expectedBgr0);
    EXPECT_EQ(green, expectedGreen);
    EXPECT_EQ(blue, expectedBlue);
    EXPECT_EQ(red, expectedRed);
}

// 1921 is 30 * 64 + 1, so one pixel remains after steps of 8, 16, 32 or 64.
INSTANTIATE_TEST_SUITE_P(Widths, PictureRows, ::testing::Values(1, 2, 7, 8, 15, 16, 17, 31, 32, 33, 63, 64, 65, 1921));

} // namespace
