// The lossless encoders' pictures and buffers: a DIB row becomes the encoder's row, each byte
// where it belongs, at widths on either side of the vector code's steps; a cleared block reads as
// zeros from its first byte to its last and leaves its neighbours alone; and an encoder at 1080p
// holds the pages it writes, not the worst-case buffer libavcodec asks for.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <memory>
#include <vector>

#include "image/dib.h"
#include "platform/avifile/codecencoder.h"
#include "platform/avifile/picturerows.h"
#include "platform/avifile/vfw.h"

namespace {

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
        b = std::uint8_t(nSeed >> 16);
    }
    std::vector<std::uint8_t> bgr0(4 * n + kGuard, kUntouched);
    std::vector<std::uint8_t> green(n + kGuard, kUntouched), blue(n + kGuard, kUntouched), red(n + kGuard, kUntouched);
    avifile::BgrRowToBgr0(src.data(), bgr0.data(), nWidth);
    avifile::BgrRowToPlanes(src.data(), green.data(), blue.data(), red.data(), nWidth);

    std::vector<std::uint8_t> expectedBgr0(4 * n + kGuard, kUntouched);
    std::vector<std::uint8_t> expectedGreen(green.size(), kUntouched), expectedBlue(blue.size(), kUntouched),
        expectedRed(red.size(), kUntouched);
    for (std::size_t x = 0; x < n; ++x) {
        expectedBgr0[4 * x] = expectedBlue[x] = src[3 * x];
        expectedBgr0[4 * x + 1] = expectedGreen[x] = src[3 * x + 1];
        expectedBgr0[4 * x + 2] = expectedRed[x] = src[3 * x + 2];
        expectedBgr0[4 * x + 3] = 0;
    }
    EXPECT_EQ(bgr0, expectedBgr0);
    EXPECT_EQ(green, expectedGreen);
    EXPECT_EQ(blue, expectedBlue);
    EXPECT_EQ(red, expectedRed);
}

INSTANTIATE_TEST_SUITE_P(Widths, PictureRows, ::testing::Values(1, 2, 7, 8, 15, 16, 17, 31, 32, 33, 63, 64, 65, 1921));

struct Span {
    std::size_t nOffset;
    std::size_t nSize;
};

class ClearedBlock : public ::testing::TestWithParam<Span> {};

TEST_P(ClearedBlock, ReadsAsZerosAndLeavesItsNeighbours)
{
    const Span span = GetParam();
    constexpr std::size_t kGuard = 8192;
    constexpr std::uint8_t kDirty = 0xA5;
    std::vector<std::uint8_t> bytes(span.nOffset + span.nSize + kGuard, kDirty);
    avifile::ClearBlock(bytes.data() + span.nOffset, span.nSize);
    std::size_t nBefore = 0, nInside = 0, nAfter = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i < span.nOffset)
            nBefore += bytes[i] == kDirty;
        else if (i < span.nOffset + span.nSize)
            nInside += bytes[i] == 0;
        else
            nAfter += bytes[i] == kDirty;
    }
    EXPECT_EQ(nBefore, span.nOffset) << "bytes before the block were changed";
    EXPECT_EQ(nInside, span.nSize) << "bytes of the block are not zero";
    EXPECT_EQ(nAfter, kGuard) << "bytes after the block were changed";
}

// Blocks cleared by hand and blocks whose pages go back to the kernel, starting and ending on a
// page boundary or anywhere inside a page.
INSTANTIATE_TEST_SUITE_P(Spans, ClearedBlock,
                         ::testing::Values(Span{0, 0}, Span{3, 1}, Span{1, 4095}, Span{4096, 4096},
                                           Span{0, (1u << 20) - 1}, Span{1, 1u << 20}, Span{4095, (1u << 20) + 3},
                                           Span{4096, 3u << 20}, Span{17, (3u << 20) + 4097}),
                         [](const ::testing::TestParamInfo<Span>& param) {
                             return "at" + std::to_string(param.param.nOffset) + "_size" +
                                    std::to_string(param.param.nSize);
                         });

// The process's resident memory, from /proc/self/statm.
std::int64_t ResidentBytes()
{
    std::ifstream statm("/proc/self/statm");
    std::int64_t nPages = 0, nResident = 0;
    statm >> nPages >> nResident;
    return nResident * ::sysconf(_SC_PAGESIZE);
}

// FFV1's worst-case sample buffer at 1080p alone is 307 MB; the frames here are a few kilobytes
// each once encoded, and the encoder's pictures and state some tens of megabytes.
TEST(EncoderMemory, A1080pFfv1EncoderHoldsWhatItWritesNotItsWorstCase)
{
    constexpr LONG kWidth = 1920, kHeight = 1080;
    constexpr std::int64_t kMost = std::int64_t(128) << 20;
    const BITMAPINFOHEADER bih = CDib::HeaderFor(kWidth, kHeight, 24);
    const std::vector<BYTE> picture(std::size_t(kWidth) * 3 * kHeight, 0x40);
    const std::int64_t nBefore = ResidentBytes();
    std::int64_t nMost = 0;
    int nSamples = 0;
    const avifile::PictureEncoder::SampleSink sink = [&](const BYTE*, DWORD cb, bool) {
        nMost = std::max(nMost, ResidentBytes() - nBefore);
        ++nSamples;
        return cb > 0;
    };
    {
        std::unique_ptr<avifile::PictureEncoder> pEncoder = avifile::PictureEncoder::Open(comptypeFFV1, bih);
        ASSERT_NE(pEncoder, nullptr);
        for (int i = 0; i < 3; ++i)
            ASSERT_TRUE(pEncoder->Encode(picture.data(), sink));
        ASSERT_TRUE(pEncoder->Flush(sink));
        nMost = std::max(nMost, ResidentBytes() - nBefore);
    }
    EXPECT_EQ(nSamples, 3);
    EXPECT_LT(nMost, kMost) << "resident memory grew by " << (nMost >> 20) << " MiB";
}

} // namespace
