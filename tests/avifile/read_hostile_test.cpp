// Broken files: every one is an error result or a readable file, never a crash or a hang.
#include <gtest/gtest.h>

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <string>

#include "codecs/decoder.h"
#include "image/framelist.h"
#include "platform/avifile/objects.h"
#include "platform/win32/msgbox.h"
#include "tests/avifile/avitestutil.h"
#include "tests/win32/scopedsink.h"
#include "video/avireader.h"

namespace {

using namespace testavi;

// Opens what can be opened and asks for every frame the file claims (and some it does not);
// returns the number of frames delivered. A delivered frame must be a sane picture.
int ReadEverything(const char* pszPath)
{
    OpenVideo video(pszPath);
    if (!video.pGetFrame)
        return 0;
    int nDelivered = 0;
    const LONG nLength = LONG(std::min<DWORD>(video.fileInfo.dwLength, 64));
    for (LONG n = -1; n <= nLength; ++n) {
        const BITMAPINFOHEADER* pbi = video.Frame(n);
        if (!pbi)
            continue;
        ++nDelivered;
        EXPECT_GT(pbi->biWidth, 0);
        EXPECT_GT(pbi->biHeight, 0);
        EXPECT_LE(pbi->biClrUsed, 256u);
        // Touch every byte the header promises, so that the sanitizer sees a short buffer.
        const Bytes pixels = PixelsOf(pbi);
        EXPECT_EQ(pixels.size(), std::size_t(pbi->biSizeImage));
    }
    return nDelivered;
}

Bytes SampleOpenDml()
{
    AviDescription desc;
    desc.bih = RgbHeader(3, 2, 24);
    desc.index = Index::kOpenDml;
    desc.nFramesPerRiff = 2;
    desc.nAudioChunks = 5;
    desc.nAudioChunkBytes = 8;
    for (int i = 0; i < 5; ++i)
        desc.frames.push_back(i == 3 ? Bytes() : Pattern(3, 2, 24, i));
    return BuildAvi(desc);
}

Bytes SampleIdx1()
{
    AviDescription desc;
    desc.bih = RgbHeader(3, 2, 8);
    desc.colors = GrayColors(4);
    desc.bRecLists = true;
    desc.nAudioChunks = 4;
    desc.nAudioChunkBytes = 6;
    for (int i = 0; i < 3; ++i)
        desc.frames.push_back(Pattern(3, 2, 8, i));
    return BuildAvi(desc);
}

// A file cut at every length: the frames before the cut are read, the rest are not there.
TEST(HostileFiles, EveryTruncationIsHandled)
{
    const int nDescriptors = OpenDescriptors();
    for (const Bytes& whole : {SampleOpenDml(), SampleIdx1()}) {
        MemoryFile file;
        for (std::size_t n = 0; n < whole.size(); ++n) {
            file.Write(whole.data(), n);
            ReadEverything(file.CPath());
        }
        file.Write(whole);
        EXPECT_GT(ReadEverything(file.CPath()), 2);
    }
    EXPECT_EQ(OpenDescriptors(), nDescriptors) << "every handle released";
}

// Every 32-bit field overwritten with values that break sizes, offsets and counts.
TEST(HostileFiles, EveryFieldCorruptedIsHandled)
{
    const std::uint32_t aValues[] = {0, 1, 0x7FFFFFFF, 0x80000000u, 0xFFFFFFFFu, 0xFFFF};
    for (const Bytes& whole : {SampleOpenDml(), SampleIdx1()}) {
        MemoryFile file;
        for (std::size_t nAt = 0; nAt + 4 <= whole.size(); nAt += 2) {
            for (std::uint32_t nValue : aValues) {
                Bytes bytes = whole;
                std::memcpy(&bytes[nAt], &nValue, 4);
                file.Write(bytes);
                ReadEverything(file.CPath());
            }
        }
    }
}

// Huge pictures are refused before anything is allocated for them.
TEST(HostileFiles, PictureSizesOutsideTheLimitsHaveNoDecoder)
{
    struct Case {
        LONG nWidth;
        LONG nHeight;
    };
    for (const Case& c : {Case{0, 2}, Case{2, 0}, Case{-4, 2}, Case{16385, 1}, Case{1, 16385},
                          Case{16385, 16385}, Case{LONG(0x80000000u), 1}, Case{1, LONG(0x80000000u)}}) {
        AviDescription desc;
        desc.bih = RgbHeader(1, 1, 32);
        desc.bih.biWidth = c.nWidth;
        desc.bih.biHeight = c.nHeight;
        desc.frames = {Bytes(16, 0)};
        TempFile file("huge.avi", BuildAvi(desc));
        OpenVideo video(file.CPath());
        EXPECT_NE(video.pStream, nullptr);
        EXPECT_EQ(video.pGetFrame, nullptr) << c.nWidth << "x" << c.nHeight;
    }
}

// An OpenDML super index that points at itself, and one whose entries all point at the same
// standard index, must neither recurse without end nor multiply the samples.
TEST(HostileFiles, OpenDmlIndexLoopsAreCut)
{
    const Bytes whole = SampleOpenDml();
    const std::uint8_t aIndx[] = {'i', 'n', 'd', 'x'};
    auto it = std::search(whole.begin(), whole.end(), std::begin(aIndx), std::end(aIndx));
    ASSERT_NE(it, whole.end());
    const std::size_t nIndx = std::size_t(it - whole.begin());
    const std::size_t nEntries = nIndx + 8 + 24;
    std::uint64_t nFirstIx = 0;
    std::memcpy(&nFirstIx, &whole[nEntries], 8);

    Bytes selfLoop = whole;
    const std::uint64_t nSelf = nIndx;
    std::memcpy(&selfLoop[nEntries], &nSelf, 8);
    std::memcpy(&selfLoop[nEntries + 16], &nSelf, 8);

    Bytes sameTwice = whole;
    std::memcpy(&sameTwice[nEntries + 16], &nFirstIx, 8);
    std::memcpy(&sameTwice[nEntries + 32], &nFirstIx, 8);

    for (const Bytes& bytes : {selfLoop, sameTwice}) {
        TempFile file("loop.avi", bytes);
        OpenVideo video(file.CPath());
        ASSERT_EQ(video.hrOpen, 0);
        EXPECT_LE(video.fileInfo.dwLength, 5u);
        ReadEverything(file.CPath());
    }
}

// A file that shrinks while it is read (another program truncates it): frames whose samples lay
// past the new end are read errors that say so, never a signal; what was read before stays
// right, and frames the file still holds can still be read. With one decoder on the caller's
// thread and with the read-ahead's workers.
TEST(HostileFiles, FileShrinkingBetweenReadsIsAFrameError)
{
    constexpr int kSide = 64;
    constexpr int kShrinkFrames = 20;
    struct Case {
        const char* pszName;
        DWORD nCompression;
        int nBitCount;
        std::size_t nSampleBytes;
        int nDecodeThreads;  // 1: no read-ahead
    };
    const std::size_t nRgb = Stride(kSide, 24) * kSide;
    const std::size_t nYuy2 = std::size_t(kSide) * 2 * kSide;
    const Case cases[] = {
        {"RgbOneDecoder", BI_RGB, 24, nRgb, 1},
        {"RgbReadAhead", BI_RGB, 24, nRgb, 0},
        {"Yuy2OneDecoder", MAKEFOURCC('Y', 'U', 'Y', '2'), 16, nYuy2, 1},
        {"Yuy2ReadAhead", MAKEFOURCC('Y', 'U', 'Y', '2'), 16, nYuy2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        AviDescription desc;
        desc.bih = RgbHeader(kSide, kSide, c.nBitCount, c.nCompression);
        for (int i = 0; i < kShrinkFrames; ++i) {
            Bytes frame = Pattern(kSide, kSide, 24, i);
            frame.resize(c.nSampleBytes);
            desc.frames.push_back(frame);
        }
        const Bytes whole = BuildAvi(desc);
        TempFile file("shrinking.avi", whole);
        std::vector<Bytes> before;
        {
            const ScopedDecodeThreads threads(c.nDecodeThreads);
            OpenVideo video(file.CPath());
            ASSERT_NE(video.pGetFrame, nullptr);
            for (LONG n = 0; n < 5; ++n) {
                ASSERT_NE(video.Frame(n), nullptr);
                before.push_back(PixelsOf(video.Frame(n)));
            }
            // Cut in the middle of frame 10's sample.
            const std::size_t nCut = whole.size() / 2;
            ASSERT_EQ(::truncate(file.CPath(), off_t(nCut)), 0);
            for (LONG n = 5; n < kShrinkFrames; ++n)
                video.Frame(n);
            EXPECT_EQ(video.Frame(kShrinkFrames - 1), nullptr);
            EXPECT_NE(std::string(AVIGetLastReason()).find("the file shrank while it was being read"), std::string::npos)
                << AVIGetLastReason();
            const BITMAPINFOHEADER* pFirst = video.Frame(0);
            ASSERT_NE(pFirst, nullptr) << "a frame the file still holds";
            EXPECT_EQ(PixelsOf(pFirst), before[0]);
        }

        // A whole load: the file shrinks after five frames; the load fails with the reader's box
        // and the list is as it was.
        WriteFile(file.Path(), whole);
        std::vector<std::string> reasons;
        CFrameList frames(1);
        bool bLoaded = true;
        {
            const win32test::ScopedMessageBoxSink sink([&](HWND, const char* pszText, const char*, UINT) {
                reasons.push_back(std::string(pszText) + " | " + win32::MessageBoxReason());
                return IDOK;
            });
            const ScopedDecodeThreads threads(c.nDecodeThreads);
            CAviReader reader(file.CPath());
            reader.SetProgress([&](DWORD nFrame, DWORD) {
                if (nFrame == 5) {
                    ASSERT_EQ(::truncate(file.CPath(), off_t(whole.size() / 2)), 0);
                }
            });
            bLoaded = reader.OpenRead() && reader.GetFileInfo() && reader.GetVideoStream() && reader.ReadFrames(&frames);
        }
        EXPECT_FALSE(bLoaded);
        EXPECT_EQ(frames.size(), 1u);
        ASSERT_EQ(reasons.size(), 1u);
        EXPECT_EQ(reasons[0].rfind("Error: AVIStreamGetFrame | " + file.Path() + ": frame ", 0), 0u) << reasons[0];
        EXPECT_NE(reasons[0].find(" of 20 cannot be decoded (the file shrank while it was being read: another program "
                                  "cut it short or rewrote it)"),
                  std::string::npos)
            << reasons[0];
    }
}

// The regression corpus: broken files found by hand and by the fuzzer. Each is refused with a
// clean error by the reader (box shown, list untouched, nothing left open) or read whole.
TEST(HostileFiles, RegressionCorpus)
{
    std::vector<std::string> names;
    if (DIR* pDir = opendir(MENDO_AVI_CORPUS_DIR)) {
        while (dirent* pEntry = readdir(pDir)) {
            if (pEntry->d_name[0] != '.')
                names.emplace_back(pEntry->d_name);
        }
        closedir(pDir);
    }
    ASSERT_FALSE(names.empty()) << "no corpus at " << MENDO_AVI_CORPUS_DIR;
    std::sort(names.begin(), names.end());

    // Files whose outcome is known: read with this many frames, or refused for this reason.
    const std::map<std::string, int> frameCounts = {
        {"unpadded-odd-chunks.avi", 6},   {"opendml-cut-in-later-riff.avi", 7}, {"mjpeg-tagged-avi1.avi", 6},
        {"h264-tagged-ai55.avi", 6},      {"flv1-as-ffmpeg-writes-it.avi", 6},  {"mjpeg-damaged-frames.avi", 6},
    };
    const std::map<std::string, std::string> refusals = {
        {"mp4-named-avi.avi", "not an AVI file (it starts with ftyp, an MP4 file)"},
        {"cut-in-stream-list.avi", "the file ends inside its header"},
    };
    std::vector<std::string> boxes;
    std::vector<std::string> reasons;
    const win32test::ScopedMessageBoxSink sink([&](HWND, const char* pszText, const char*, UINT) {
        boxes.emplace_back(pszText);
        reasons.emplace_back(win32::MessageBoxReason());
        return IDOK;
    });
    const int nInitsBefore = avifile::LibraryInitCount();
    for (const std::string& strName : names) {
        SCOPED_TRACE(strName);
        const std::string strPath = std::string(MENDO_AVI_CORPUS_DIR) + "/" + strName;
        ReadEverything(strPath.c_str());
        boxes.clear();
        reasons.clear();
        CFrameList frames(2);
        bool bRead = false;
        {
            CAviReader reader(strPath.c_str());
            bRead = reader.OpenRead() && reader.GetFileInfo() && reader.GetVideoStream() && reader.ReadFrames(&frames);
        }
        if (bRead) {
            EXPECT_TRUE(boxes.empty());
            EXPECT_GT(frames.size(), 2u);
        } else {
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes[0].rfind("Error: ", 0), 0u) << boxes[0];
            // Every refusal says which file and what was wrong with it.
            EXPECT_EQ(reasons[0].rfind(strPath + ": ", 0), 0u) << reasons[0];
            EXPECT_GT(reasons[0].size(), strPath.size() + 2) << reasons[0];
            EXPECT_EQ(frames.size(), 2u);
        }
        if (auto it = frameCounts.find(strName); it != frameCounts.end()) {
            EXPECT_TRUE(bRead);
            EXPECT_EQ(frames.size(), 2u + std::size_t(it->second));
        }
        if (auto it = refusals.find(strName); it != refusals.end()) {
            EXPECT_FALSE(bRead);
            EXPECT_EQ(reasons.empty() ? "" : reasons[0], strPath + ": " + it->second);
        }
        EXPECT_EQ(OpenDescriptors(), kDescriptorsAtStart) << "every handle released";
        EXPECT_EQ(avifile::LibraryInitCount(), nInitsBefore);
    }
}

} // namespace
