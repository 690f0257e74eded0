// Every way an AVI may store and index its samples gives the same frames, and the file length is
// the first video stream's frame count.
#include <gtest/gtest.h>

#include "platform/avifile/objects.h"
#include "tests/avifile/avitestutil.h"

namespace {

using namespace testavi;

// A row of 4 pixels at 24 bits is 12 bytes, already a multiple of four, so rows need no padding
// and each stored frame is 4 x 3 x 2 = 24 bytes.
constexpr int kWidth = 4;
constexpr int kHeight = 2;

struct ContainerCase {
    // Serves as both the test's name and the file's name, so it must be unique in the table and
    // made of characters GoogleTest accepts in a name.
    const char* pszName;
    Index index;
    bool bRecLists;
    int nAudioChunks;  // 0: no audio
    bool bAudioFirst;
    // With 3 frames a RIFF, the seven frames split as 0-2, 3-5 and 6; 0 asks for no split.
    int nFramesPerRiff;  // OpenDML continuations
    // Numbers count from 0; one at or past kFrames would match no frame and drop nothing.
    std::vector<int> dropped;  // frames stored with size zero
};

// Frames 2 and 3 dropped together must both show frame 1, so a repeat can reach back more than one
// place. In OpenDmlWithAudio the RIFFs hold frames 0-1, 2-3, 4-5 and 6, so dropped frame 4 opens a
// RIFF and repeats a picture stored in the one before.
const ContainerCase kContainerCases[] = {
    {"RelativeIdx1", Index::kRelative, false, 0, false, 0, {}},
    {"AbsoluteIdx1", Index::kAbsolute, false, 0, false, 0, {}},
    {"NoIndex", Index::kNone, false, 0, false, 0, {}},
    {"NoIndexWithAudio", Index::kNone, false, 7, false, 0, {}},
    {"RecLists", Index::kRelative, true, 7, false, 0, {}},
    {"RecListsNoIndex", Index::kNone, true, 7, false, 0, {}},
    {"AudioFirst", Index::kRelative, false, 7, true, 0, {}},
    {"AudioLongerThanVideo", Index::kRelative, false, 40, false, 0, {}},
    {"DroppedFrames", Index::kRelative, false, 0, false, 0, {2, 3}},
    {"DroppedFirstFrame", Index::kRelative, false, 0, false, 0, {0}},
    {"OpenDml", Index::kOpenDml, false, 0, false, 3, {}},
    {"OpenDmlWithAudio", Index::kOpenDml, false, 20, false, 2, {4}},
    {"OpenDmlOneRiff", Index::kOpenDml, false, 7, false, 0, {}},
};

// The list of positions read in AllFramesInOrder is written out for seven frames and must change
// along with this number.
constexpr int kFrames = 7;

class Containers : public ::testing::TestWithParam<ContainerCase> {};

TEST_P(Containers, AllFramesInOrder)
{
    const ContainerCase& c = GetParam();
    AviDescription desc;
    desc.bih = RgbHeader(kWidth, kHeight, 24);
    desc.index = c.index;
    desc.bRecLists = c.bRecLists;
    desc.nAudioChunks = c.nAudioChunks;
    desc.bAudioFirst = c.bAudioFirst;
    desc.nFramesPerRiff = c.nFramesPerRiff;
    std::vector<Bytes> expected;
    for (int i = 0; i < kFrames; ++i) {
        const bool bDropped = std::find(c.dropped.begin(), c.dropped.end(), i) != c.dropped.end();
        // An empty sample stands for a dropped frame. It still takes its place in the stream,
        // which is why the expected length stays at kFrames in every case.
        desc.frames.push_back(bDropped ? Bytes() : Pattern(kWidth, kHeight, 24, i));
        // A dropped frame shows the one before it again; black before the first stored one.
        if (bDropped)
            expected.push_back(expected.empty() ? Bytes(Stride(kWidth, 24) * kHeight, 0) : expected.back());
        else
            expected.push_back(desc.frames.back());
    }
    TempFile file(std::string(c.pszName) + ".avi", BuildAvi(desc));
    {
        OpenVideo video(file.CPath());
        ASSERT_EQ(video.hrOpen, 0);
        ASSERT_NE(video.pGetFrame, nullptr);
        // Neither dropped frames nor sound change this: 40 audio chunks beside 7 frames still give
        // 7.
        EXPECT_EQ(video.fileInfo.dwLength, DWORD(kFrames));
        EXPECT_EQ(video.fileInfo.dwStreams, c.nAudioChunks ? 2u : 1u);
        EXPECT_EQ(video.streamInfo.dwLength, DWORD(kFrames));
        EXPECT_EQ(video.streamInfo.fccType, streamtypeVIDEO);
        EXPECT_EQ(video.streamInfo.dwRate, 15u);
        // One forward pass, then jumps both ways. With frames 2 and 3 dropped, asking for 3
        // straight after 6 must give frame 1's picture, not whatever was decoded last.
        for (int n : {0, 1, 2, 3, 4, 5, 6, 3, 6, 0, 4}) {
            const BITMAPINFOHEADER* pbi = video.Frame(n);
            ASSERT_NE(pbi, nullptr) << "frame " << n;
            EXPECT_EQ(PixelsOf(pbi), expected[std::size_t(n)]) << "frame " << n;
        }
        // Positions count from 0, so kFrames is the first one past the end.
        EXPECT_EQ(video.Frame(kFrames), nullptr);
        if (c.nAudioChunks) {
            PAVISTREAM pAudio = nullptr;
            ASSERT_EQ(AVIFileGetStream(video.pFile, &pAudio, streamtypeAUDIO, 0), 0);
            AVISTREAMINFOA info{};
            AVIStreamInfoA(pAudio, &info, sizeof(info));
            // The audio stream's length counts units of 4 bytes, not chunks, hence the total bytes
            // divided by 4.
            EXPECT_EQ(info.dwLength, DWORD(c.nAudioChunks * desc.nAudioChunkBytes / 4));
            EXPECT_EQ(AVIStreamGetFrameOpen(pAudio, nullptr), nullptr) << "audio has no frames";
            // This reference was taken here, apart from what OpenVideo holds, so it has to be
            // given back before the descriptors are counted.
            AVIStreamRelease(pAudio);
        }
    }
    // Counted after the inner block, once the destructor of OpenVideo has run; inside the block
    // the video would still be open.
    EXPECT_EQ(OpenDescriptors(), kDescriptorsAtStart) << "every handle released";
}

// The case name ends the full test name, as in Read/Containers.AllFramesInOrder/NoIndex.
INSTANTIATE_TEST_SUITE_P(Read, Containers, ::testing::ValuesIn(kContainerCases),
                         [](const auto& param) { return std::string(param.param.pszName); });

// Odd-sized samples written without their pad byte, and no index to say where they are: each
// chunk is found where the one before it ends, with and without sound between the frames.
TEST(ContainerScan, UnpaddedOddChunksAreFollowed)
{
    struct Case {
        const char* pszName;
        int nAudioChunks;
        int nAudioChunkBytes;
        bool bRecLists;
    };
    constexpr int kOddFrames = 30;
    for (const Case& c : {Case{"VideoOnly", 0, 0, false}, Case{"OddAudio", 30, 5, false}, Case{"EvenAudio", 30, 8, false},
                          Case{"RecLists", 30, 5, true}}) {
        SCOPED_TRACE(c.pszName);
        AviDescription desc;
        desc.bih = RgbHeader(3, 3, 8);  // rows of 3 bytes, packed tight: 9 bytes a sample
        // An 8-bit picture without a colour table gets no decoder, so there would be no frames to
        // compare.
        desc.colors = GrayColors(256);
        desc.index = Index::kNone;
        // A 9-byte sample with its 8-byte header takes 17 bytes, so without the pad byte the next
        // chunk starts at an odd distance. A scan that rounded sizes up to even would land one
        // byte late.
        desc.bUnpadded = true;
        desc.nAudioChunks = c.nAudioChunks;
        desc.nAudioChunkBytes = c.nAudioChunkBytes;
        desc.bRecLists = c.bRecLists;
        std::vector<Bytes> expected;
        for (int i = 0; i < kOddFrames; ++i) {
            // Bytes run on from frame to frame: frame 2 holds 18 to 26, and frame 28 wraps from
            // 255 to 0. The 30 frames all differ, so a misplaced or repeated sample shows up.
            Bytes tight(9);
            for (std::size_t b = 0; b < tight.size(); ++b)
                tight[b] = std::uint8_t(i * 9 + int(b));
            desc.frames.push_back(tight);
            // Delivered rows are padded to 4 bytes, so 9 stored bytes become 12: each row keeps
            // its 3 bytes and gains a zero. The row order stays, as the height is positive.
            Bytes padded(Stride(3, 8) * 3, 0);
            for (std::size_t y = 0; y < 3; ++y)
                std::memcpy(&padded[y * Stride(3, 8)], &tight[y * 3], 3);
            expected.push_back(padded);
        }
        TempFile file("unpadded.avi", BuildAvi(desc));
        OpenVideo video(file.CPath());
        ASSERT_NE(video.pGetFrame, nullptr);
        ASSERT_EQ(video.fileInfo.dwLength, DWORD(kOddFrames));
        for (int n = 0; n < kOddFrames; ++n) {
            const BITMAPINFOHEADER* pbi = video.Frame(n);
            ASSERT_NE(pbi, nullptr) << "frame " << n;
            EXPECT_EQ(PixelsOf(pbi), expected[std::size_t(n)]) << "frame " << n;
        }
    }
}

// An OpenDML file cut inside a later RIFF: that RIFF's index, which follows its frames, is gone,
// and the frames it holds whole are found by scanning what is left of it.
TEST(ContainerScan, OpenDmlCutInsideALaterRiffKeepsItsWholeFrames)
{
    constexpr int kCutFrames = 8;  // RIFFs of 3: frames 0-2, 3-5, 6-7
    AviDescription desc;
    desc.bih = RgbHeader(kWidth, kHeight, 24);
    desc.index = Index::kOpenDml;
    desc.nFramesPerRiff = 3;
    desc.nAudioChunks = 12;
    desc.nAudioChunkBytes = 6;
    for (int i = 0; i < kCutFrames; ++i)
        desc.frames.push_back(Pattern(kWidth, kHeight, 24, i));
    // Built once; each case below writes a prefix of these bytes.
    const Bytes whole = BuildAvi(desc);
    // Where each frame's chunk ends.
    std::vector<std::size_t> ends;
    const std::uint32_t nFrameBytes = std::uint32_t(desc.frames[0].size());
    // Looks at every byte offset instead of walking the chunks, so it doesn't lean on the parsing
    // under test. The bound keeps the tag and the size, 8 bytes together, inside the buffer.
    for (std::size_t at = 0; at + 8 <= whole.size(); ++at) {
        std::uint32_t nSize = 0;
        std::memcpy(&nSize, &whole[at + 4], 4);
        // The tag can also stand in an index, where the next four bytes are not the sample size,
        // so both must match. A frame's end is its tag's offset + 8 + 24.
        if (std::memcmp(&whole[at], "00db", 4) == 0 && nSize == nFrameBytes)
            ends.push_back(at + 8 + nFrameBytes);
    }
    // Guards the fixed subscripts into ends below, and catches a chance match in the data.
    ASSERT_EQ(ends.size(), std::size_t(kCutFrames));
    struct Case {
        const char* pszName;
        std::size_t nLength;
        int nFrames;
    };
    // Case names count frames from 1, subscripts from 0: InsideFrame5 cuts the last byte of frame
    // 4, the second in its RIFF, leaving 3 frames from the first RIFF and 1 from the second.
    const Case cases[] = {
        {"AfterFrame7", ends[6], 7},
        {"InsideFrame8", ends[7] - 5, 7},
        {"AfterFrame8", ends[7], 8},
        {"InsideFrame5", ends[4] - 1, 4},
        {"Whole", whole.size(), 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        TempFile file("cut.avi", Bytes(whole.begin(), whole.begin() + std::ptrdiff_t(c.nLength)));
        OpenVideo video(file.CPath());
        ASSERT_NE(video.pGetFrame, nullptr);
        EXPECT_EQ(video.fileInfo.dwLength, DWORD(c.nFrames));
        for (int n = 0; n < c.nFrames; ++n) {
            const BITMAPINFOHEADER* pbi = video.Frame(n);
            ASSERT_NE(pbi, nullptr) << "frame " << n;
            EXPECT_EQ(PixelsOf(pbi), desc.frames[std::size_t(n)]) << "frame " << n;
        }
    }
}

TEST(ContainerStreams, StreamsAreFoundByTypeAndNumber)
{
    AviDescription desc;
    desc.bih = RgbHeader(kWidth, kHeight, 24);
    desc.frames = {Pattern(kWidth, kHeight, 24, 0)};
    desc.nAudioChunks = 2;
    // Puts the video second, so its number among all streams (1) differs from its number among
    // video streams (0).
    desc.bAudioFirst = true;
    TempFile file("streams.avi", BuildAvi(desc));
    // This test handles the library calls itself instead of through OpenVideo, so the release
    // order is its own and AVIFileInit is paired with the AVIFileExit at the end.
    AVIFileInit();
    PAVIFILE pFile = nullptr;
    ASSERT_EQ(AVIFileOpenA(&pFile, file.CPath(), OF_READ, nullptr), 0);
    PAVISTREAM pStream = nullptr;
    EXPECT_NE(AVIFileGetStream(pFile, &pStream, streamtypeVIDEO, 1), 0) << "only one video stream";
    EXPECT_EQ(pStream, nullptr);
    EXPECT_NE(AVIFileGetStream(pFile, &pStream, streamtypeTEXT, 0), 0);
    ASSERT_EQ(AVIFileGetStream(pFile, &pStream, 0, 1), 0) << "any type, second stream: the video";
    AVISTREAMINFOA info{};
    AVIStreamInfoA(pStream, &info, sizeof(info));
    EXPECT_EQ(info.fccType, streamtypeVIDEO);
    // The stream keeps the file's data alive after the file handle goes.
    AVIFileRelease(pFile);
    PGETFRAME pGetFrame = AVIStreamGetFrameOpen(pStream, nullptr);
    ASSERT_NE(pGetFrame, nullptr);
    // With file and stream both released, the frame getter alone must keep the data readable for
    // the next call.
    AVIStreamRelease(pStream);
    EXPECT_NE(AVIStreamGetFrame(pGetFrame, 0), nullptr);
    AVIStreamGetFrameClose(pGetFrame);
    AVIFileExit();
    EXPECT_EQ(OpenDescriptors(), kDescriptorsAtStart) << "every handle released";
}

TEST(ContainerOpen, FilesThatAreNotAvisAreRefused)
{
    AVIFileInit();
    struct Case {
        const char* pszName;
        Bytes bytes;
    };
    // The two 12-byte files differ only in their form type: the first is the wrong kind of RIFF,
    // the second the right kind with nothing after it.
    Bytes wave = {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'A', 'V', 'E'};
    Bytes noHeaders = {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'A', 'V', 'I', ' '};
    for (const Case& c : {Case{"empty", {}}, Case{"wave", wave}, Case{"noheaders", noHeaders},
                          Case{"text", Bytes(100, 'x')}}) {
        TempFile file(std::string(c.pszName) + ".avi", c.bytes);
        PAVIFILE pFile = nullptr;
        EXPECT_NE(AVIFileOpenA(&pFile, file.CPath(), OF_READ, nullptr), 0) << c.pszName;
        EXPECT_EQ(pFile, nullptr);
    }
    PAVIFILE pFile = nullptr;
    EXPECT_EQ(AVIFileOpenA(&pFile, (::testing::TempDir() + "does-not-exist.avi").c_str(), OF_READ, nullptr),
              AVIERR_FILEOPEN);
    // POSIX lets a folder be opened for reading, so a successful open alone does not prove there
    // is a file to read.
    EXPECT_EQ(AVIFileOpenA(&pFile, ::testing::TempDir().c_str(), OF_READ, nullptr), AVIERR_FILEOPEN) << "a folder";
    AVIFileExit();
}

// Without an index nothing says which frames are key frames, and a streaming writer may leave
// the sizes of RIFF and movi at zero; the frames are still all there.
TEST(ContainerOpen, UnsizedListsRunToTheEndOfTheFile)
{
    AviDescription desc;
    desc.bih = RgbHeader(kWidth, kHeight, 24);
    desc.index = Index::kNone;
    for (int i = 0; i < 3; ++i)
        desc.frames.push_back(Pattern(kWidth, kHeight, 24, i));
    Bytes bytes = BuildAvi(desc);
    std::memset(&bytes[4], 0, 4);  // RIFF size
    const std::uint8_t aMovi[] = {'m', 'o', 'v', 'i'};
    // A list is stored as LIST, size, then type, so the size is the four bytes just before the
    // movi tag.
    auto it = std::search(bytes.begin(), bytes.end(), std::begin(aMovi), std::end(aMovi));
    ASSERT_NE(it, bytes.end());
    std::memset(&*(it - 4), 0, 4);  // movi size
    TempFile file("unsized.avi", bytes);
    OpenVideo video(file.CPath());
    ASSERT_NE(video.pGetFrame, nullptr);
    EXPECT_EQ(video.fileInfo.dwLength, 3u);
    // The last frame is the one to check, since a scan reaches it only by getting past the two
    // before it.
    ASSERT_NE(video.Frame(2), nullptr);
    EXPECT_EQ(PixelsOf(video.Frame(2)), desc.frames[2]);
}

} // namespace
