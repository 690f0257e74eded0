// How many threads a decoder takes when its count is left to libavcodec: one per processor the
// process may use and one more, as libavcodec counts, from the processors that are usable here
// (a limit the user gives counts as the affinity mask does), not from every processor the
// machine has.
#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <memory>

#include "codecs/decoder.h"
#include "codecs/videoformat.h"
#include "system/cpustatus.h"
#include "tests/avifile/avitestutil.h"

namespace {

// The threads of this process.
int ThreadCount()
{
    return testavi::ProcEntries("/proc/self/task");
}

avifile::VideoFormat H264Format(int nWidth, int nHeight)
{
    avifile::VideoFormat format;
    format.nWidth = nWidth;
    format.nHeight = nHeight;
    format.nFourcc = MAKEFOURCC('H', '2', '6', '4');
    format.header.biSize = sizeof(BITMAPINFOHEADER);
    format.header.biWidth = nWidth;
    format.header.biHeight = nHeight;
    format.header.biPlanes = 1;
    format.header.biBitCount = 24;
    format.header.biCompression = format.nFourcc;
    return format;
}

struct ProcessorLimit {
    explicit ProcessorLimit(unsigned n) { machine::SetProcessorLimit(n); }
    ~ProcessorLimit() { machine::SetProcessorLimit(0); }
};

TEST(DecoderThreads, LibrarysChoiceFollowsTheUsableProcessors)
{
    const int nBefore = ThreadCount();
    ASSERT_GT(nBefore, 0);
    const unsigned nAll = machine::UsableProcessors();
    struct Case {
        unsigned nLimit;
        int nExpected;  // the decoder's threads
    };
    // libavcodec's frame threads: none on one processor, else one per processor and one more.
    const Case cases[] = {{1, 0}, {2, 3}, {3, 4}, {4, 5}};
    for (const Case& c : cases) {
        if (c.nLimit > nAll)
            continue;
        ProcessorLimit limit(c.nLimit);
        std::unique_ptr<avifile::CodecDecoder> pDecoder =
            avifile::CodecDecoder::Open(AV_CODEC_ID_H264, H264Format(640, 480), 0);
        ASSERT_NE(pDecoder, nullptr);
        EXPECT_EQ(ThreadCount() - nBefore, c.nExpected) << c.nLimit << " processors";
        pDecoder.reset();
        EXPECT_EQ(ThreadCount(), nBefore) << "the decoder's threads end with it";
    }
}

// A count given is the count taken, whatever the processors.
TEST(DecoderThreads, GivenCountIsTaken)
{
    const int nBefore = ThreadCount();
    ProcessorLimit limit(1);
    std::unique_ptr<avifile::CodecDecoder> pDecoder =
        avifile::CodecDecoder::Open(AV_CODEC_ID_H264, H264Format(640, 480), 3);
    ASSERT_NE(pDecoder, nullptr);
    EXPECT_EQ(ThreadCount() - nBefore, 3);
}

} // namespace
