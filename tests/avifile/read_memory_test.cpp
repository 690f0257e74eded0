// The memory a read takes: file pages that a sequential read has passed leave the process, and
// reading them again still gives the same bytes.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <string>
#include <thread>

#include "platform/avifile/codecdecoder.h"
#include "platform/avifile/mappedfile.h"
#include "tests/avifile/avitestutil.h"

namespace {

using namespace testavi;

constexpr std::uint64_t kMiB = std::uint64_t(1) << 20;

// The bytes of strPath mapped into this process now, from /proc/self/smaps.
std::uint64_t ResidentBytesOf(const std::string& strPath)
{
    std::ifstream smaps("/proc/self/smaps");
    std::string strLine;
    bool bInside = false;
    std::uint64_t nKiB = 0;
    while (std::getline(smaps, strLine)) {
        // A mapping's first line starts with its address range and ends with its file's path.
        const bool bHeader = !strLine.empty() && std::isxdigit(static_cast<unsigned char>(strLine[0])) &&
                             strLine.find('-') != std::string::npos && strLine.find(':') > strLine.find(' ');
        if (bHeader) {
            bInside = strLine.size() >= strPath.size() &&
                      strLine.compare(strLine.size() - strPath.size(), strPath.size(), strPath) == 0;
        } else if (bInside && strLine.rfind("Rss:", 0) == 0) {
            nKiB += std::stoull(strLine.substr(4));
        }
    }
    return nKiB * 1024;
}

std::uint64_t Checksum(const std::uint8_t* p, std::uint64_t nSize)
{
    std::uint64_t nSum = 0;
    for (std::uint64_t i = 0; i < nSize; i += 8) {
        std::uint64_t n = 0;
        std::memcpy(&n, p + i, 8);
        nSum = nSum * 31 + n;
    }
    return nSum;
}

TEST(MappedFile, ReleasedPagesLeaveTheProcessAndReadBackTheSame)
{
    constexpr std::uint64_t kSize = 16 * kMiB;
    Bytes bytes(kSize);
    for (std::uint64_t i = 0; i < kSize; ++i)
        bytes[i] = std::uint8_t(i * 2654435761u >> 13);
    TempFile file("release.bin", bytes);
    auto pMap = avifile::MappedFile::Open(file.CPath());
    ASSERT_NE(pMap, nullptr);
    const std::uint8_t* pData = pMap->Span().Data();
    const std::uint64_t nSum = Checksum(pData, kSize);
    ASSERT_EQ(nSum, Checksum(bytes.data(), kSize));
    EXPECT_GE(ResidentBytesOf(file.Path()), kSize - kMiB);

    // The page that holds the end is still needed, the ones before it go.
    pMap->Release(0, 8 * kMiB + 100);
    const std::uint64_t nLeft = ResidentBytesOf(file.Path());
    EXPECT_LE(nLeft, 8 * kMiB);
    EXPECT_GE(nLeft, 7 * kMiB);

    EXPECT_EQ(Checksum(pData, kSize), nSum);
    EXPECT_GE(ResidentBytesOf(file.Path()), kSize - kMiB);

    // Out of range or empty: nothing happens.
    pMap->Release(kSize, 2 * kSize);
    pMap->Release(5000, 6000);
    EXPECT_GE(ResidentBytesOf(file.Path()), kSize - kMiB);
}

// Raw frames of 230 KB: the file is as large as the frames it holds.
class SequentialRead : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override { avifile::SetDecodeThreads(GetParam()); }
    void TearDown() override { avifile::SetDecodeThreads(0); }
};

TEST_P(SequentialRead, PassedPagesGoAndEveryFrameStillReadsBack)
{
    constexpr int kWidth = 320, kHeight = 240, kFrames = 60;
    AviSpec desc;
    desc.bih = RgbHeader(kWidth, kHeight, 24);
    for (int i = 0; i < kFrames; ++i)
        desc.frames.push_back(Pattern(kWidth, kHeight, 24, i));
    desc.frames[7].clear();  // a dropped frame shows frame 6 again
    desc.nAudioChunks = kFrames;
    const Bytes avi = BuildAvi(desc);
    TempFile file("sequential.avi", avi);
    OpenVideo video(file.CPath());
    ASSERT_NE(video.pGetFrame, nullptr);

    for (int n = 0; n < kFrames; ++n) {
        const BITMAPINFOHEADER* pbi = video.Frame(n);
        ASSERT_NE(pbi, nullptr) << "frame " << n;
        ASSERT_EQ(PixelsOf(pbi), desc.frames[std::size_t(n == 7 ? 6 : n)]) << "frame " << n;
    }
    // What is left is the read-ahead's window and the step pages go in, not the file. The
    // workers give their pages back on their own time, so a slow machine gets a moment.
    const auto residentSettled = [&] {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        auto nResident = ResidentBytesOf(file.Path());
        while (nResident > avi.size() / 2 && std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            nResident = ResidentBytesOf(file.Path());
        }
        return nResident;
    };
    EXPECT_LE(residentSettled(), avi.size() / 2) << "of " << avi.size();

    for (int n : {0, 7, 31, 59, 1, 2, 3}) {
        const BITMAPINFOHEADER* pbi = video.Frame(n);
        ASSERT_NE(pbi, nullptr) << "frame " << n;
        EXPECT_EQ(PixelsOf(pbi), desc.frames[std::size_t(n == 7 ? 6 : n)]) << "frame " << n;
    }
    // A second pass from the start reads every frame again and lets its pages go as well.
    for (int n = 0; n < kFrames; ++n) {
        const BITMAPINFOHEADER* pbi = video.Frame(n);
        ASSERT_NE(pbi, nullptr) << "frame " << n;
        ASSERT_EQ(PixelsOf(pbi), desc.frames[std::size_t(n == 7 ? 6 : n)]) << "frame " << n;
    }
    EXPECT_LE(residentSettled(), avi.size() / 2) << "of " << avi.size();
}

INSTANTIATE_TEST_SUITE_P(Read, SequentialRead, ::testing::Values(0, 1),
                         [](const auto& param) { return param.param == 1 ? "OneThread" : "ReadAhead"; });

} // namespace
