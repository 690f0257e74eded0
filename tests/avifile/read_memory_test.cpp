// The memory a read takes: the file is read, never mapped, so none of its pages stay in the
// process however much of it has been read; every frame still reads back the same.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>

#include "codecs/decoder.h"
#include "codecs/readahead.h"
#include "system/cpustatus.h"
#include "tests/avifile/avitestutil.h"

namespace {

using namespace testavi;

// How many mappings of strPath this process holds now, from /proc/self/maps (a line per mapping,
// ending with its file's path).
int MappingsOf(const std::string& strPath)
{
    std::ifstream maps("/proc/self/maps");
    std::string strLine;
    int nMappings = 0;
    while (std::getline(maps, strLine)) {
        if (strLine.size() >= strPath.size() &&
            strLine.compare(strLine.size() - strPath.size(), strPath.size(), strPath) == 0)
            ++nMappings;
    }
    return nMappings;
}

// Raw frames of 230 KB: the file is as large as the frames it holds.
class SequentialRead : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override { avifile::SetDecodeThreads(GetParam()); }
    void TearDown() override { avifile::SetDecodeThreads(0); }
};

TEST_P(SequentialRead, TheFileIsNeverMappedAndEveryFrameReadsBack)
{
    constexpr int kWidth = 320, kHeight = 240, kFrames = 60;
    AviDescription desc;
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
    // While the file is open and its frames are being read, none of it is in the process's memory.
    EXPECT_EQ(MappingsOf(file.Path()), 0);

    for (int n : {0, 7, 31, 59, 1, 2, 3}) {
        const BITMAPINFOHEADER* pbi = video.Frame(n);
        ASSERT_NE(pbi, nullptr) << "frame " << n;
        EXPECT_EQ(PixelsOf(pbi), desc.frames[std::size_t(n == 7 ? 6 : n)]) << "frame " << n;
    }
    // A second pass from the start reads every frame again.
    for (int n = 0; n < kFrames; ++n) {
        const BITMAPINFOHEADER* pbi = video.Frame(n);
        ASSERT_NE(pbi, nullptr) << "frame " << n;
        ASSERT_EQ(PixelsOf(pbi), desc.frames[std::size_t(n == 7 ? 6 : n)]) << "frame " << n;
    }
    EXPECT_EQ(MappingsOf(file.Path()), 0);
}

// The threads this process runs now, from /proc/self/status.
int ThreadsNow()
{
    std::ifstream status("/proc/self/status");
    std::string strLine;
    while (std::getline(status, strLine)) {
        if (strLine.rfind("Threads:", 0) == 0)
            return std::stoi(strLine.substr(8));
    }
    return -1;
}

// The read-ahead's workers at most, for the life of a scope.
class ScopedReadAheadWorkers {
public:
    explicit ScopedReadAheadWorkers(unsigned nMost) { avifile::SetReadAheadWorkers(nMost); }
    ~ScopedReadAheadWorkers() { avifile::SetReadAheadWorkers(0); }
    ScopedReadAheadWorkers(const ScopedReadAheadWorkers&) = delete;
    ScopedReadAheadWorkers& operator=(const ScopedReadAheadWorkers&) = delete;
};

// The threads a read of frames 0 to 20 in order has running by then, beside the ones before it.
int ReadAheadThreads(const char* pszPath)
{
    const int nBefore = ThreadsNow();
    OpenVideo video(pszPath);
    EXPECT_NE(video.pGetFrame, nullptr);
    if (!video.pGetFrame)
        return -1;
    for (int n = 0; n <= 20; ++n)
        EXPECT_NE(video.Frame(n), nullptr) << "frame " << n;
    return ThreadsNow() - nBefore;
}

// A read-ahead takes no more workers than it is given (mendo-batch gives it its encoder's
// number), and every frame still reads back the same.
TEST(ReadAheadWorkers, NoMoreThanGiven)
{
    constexpr int kWidth = 320, kHeight = 240, kFrames = 60;
    AviDescription desc;
    desc.bih = RgbHeader(kWidth, kHeight, 24);
    for (int i = 0; i < kFrames; ++i)
        desc.frames.push_back(Pattern(kWidth, kHeight, 24, i));
    TempFile file("workers.avi", BuildAvi(desc));

    {
        const ScopedReadAheadWorkers workers(2);
        const int nGiven = ReadAheadThreads(file.CPath());
        EXPECT_GE(nGiven, 1);
        EXPECT_LE(nGiven, 2);
    }
    {
        const ScopedReadAheadWorkers workers(1);
        OpenVideo video(file.CPath());
        ASSERT_NE(video.pGetFrame, nullptr);
        for (int n = 0; n < kFrames; ++n) {
            const BITMAPINFOHEADER* pbi = video.Frame(n);
            ASSERT_NE(pbi, nullptr) << "frame " << n;
            ASSERT_EQ(PixelsOf(pbi), desc.frames[std::size_t(n)]) << "frame " << n;
        }
    }
    // Without a number, where there are processors for more, it takes more.
    if (machine::UsableProcessors() >= 4) {
        EXPECT_GT(ReadAheadThreads(file.CPath()), 2);
    }
}

INSTANTIATE_TEST_SUITE_P(Read, SequentialRead, ::testing::Values(0, 1),
                         [](const auto& param) { return param.param == 1 ? "OneThread" : "ReadAhead"; });

} // namespace
