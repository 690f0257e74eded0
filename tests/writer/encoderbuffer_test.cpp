// The lossless encoders' buffers: a cleared block reads as zeros from its first byte to its last
// and leaves its neighbours alone, and an encoder at 1080p holds the pages it writes, not the
// worst-case buffer libavcodec asks for.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <memory>
#include <vector>

#include "platform/avifile/codecencoder.h"
#include "platform/avifile/vfw.h"

namespace {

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
    BITMAPINFOHEADER bih{};
    bih.biSize = sizeof(bih);
    bih.biWidth = kWidth;
    bih.biHeight = kHeight;
    bih.biPlanes = 1;
    bih.biBitCount = 24;
    bih.biCompression = BI_RGB;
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
