// CAviReader over files the test writes: the frames appended, each failure's box and what is
// released before it, and the library started and shut down once per reader.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "image/framelist.h"
#include "platform/avifile/objects.h"
#include "platform/win32/msgbox.h"
#include "tests/avifile/avitestutil.h"
#include "video/avireader.h"

namespace {

using namespace testavi;

// Each file opened for reading and not yet released by every handle holds a descriptor.
int LiveHandles() { return OpenDescriptors() - kDescriptorsAtStart; }

// Records every box with the handles still open at the moment it is shown.
class BoxRecorder {
public:
    // One recorded call. The texts are copied into strings, so an entry can be checked after the
    // call that showed the box has returned, and nLiveHandles keeps a count that later releases
    // would change.
    struct Box {
        std::string strText;
        std::string strReason;
        std::string strCaption;
        UINT uType;
        bool bOwner;
        int nLiveHandles;
    };
    // The installed callback captures this, so the recorder has to stay at one address and alive
    // for as long as its sink is set; the tests keep it as a local declared before the reader, so
    // it outlives the reader.
    BoxRecorder()
    {
        m_previous = win32::SetMessageBoxSink([this](HWND hWnd, const char* pszText, const char* pszCaption, UINT uType) {
            // The reason text and the handle count are sampled inside the call. Read after the
            // reader's step returned, the count would be 0 whether the release came before the box
            // or after it.
            m_boxes.push_back(
                Box{pszText, win32::MessageBoxReason(), pszCaption, uType, hWnd != nullptr, LiveHandles()});
            // The answer a user would give by pressing OK, so the code under test carries on
            // without a dialog.
            return IDOK;
        });
    }
    // Puts back the sink that was set before, so boxes of a later test do not reach a destroyed
    // recorder.
    ~BoxRecorder() { win32::SetMessageBoxSink(m_previous); }
    const std::vector<Box>& Boxes() const { return m_boxes; }

private:
    win32::MessageBoxSink m_previous;
    std::vector<Box> m_boxes;
};

// Builds the bytes of an uncompressed video. Frame i is Pattern with seed i, so a test gets the
// expected pixels of any frame by the same call instead of storing them.
Bytes Video(int nWidth, int nHeight, int nBitCount, int nFrames)
{
    AviDescription desc;
    desc.bih = RgbHeader(nWidth, nHeight, nBitCount);
    // Depths up to 8 bits store colour numbers and need a table: 8 bits gives 1 << 8 = 256
    // entries, while 24 and 32 bits get none.
    if (nBitCount <= 8)
        desc.colors = GrayColors(1 << nBitCount);
    for (int i = 0; i < nFrames; ++i)
        desc.frames.push_back(Pattern(nWidth, nHeight, nBitCount, i));
    return BuildAvi(desc);
}

// Runs the steps in order as the program does, stopping at the first false.
bool Load(CAviReader& reader, CFrameList* pFrames)
{
    // The && chain matters: after a failed step none of the later ones is called, so a failure
    // gives one box and not one for each remaining step.
    return reader.OpenRead() && reader.GetFileInfo() && reader.GetVideoStream() && reader.ReadFrames(pFrames);
}

// A list with frames already in it, for checking that the reader appends to it or leaves it alone.
// The frames are 2x2, a size no video in these tests has, so they cannot be mistaken for loaded
// ones. Zero gives an empty list.
CFrameList ListOf(int nFrames)
{
    CFrameList frames(static_cast<std::size_t>(nFrames));
    for (CDib& dib : frames)
        dib.Create(2, 2, 24);
    return frames;
}

TEST(AviReader, AppendsEveryFrameAfterWhatTheListHeld)
{
    struct Case {
        int nWidth;
        int nHeight;
        int nFrames;
        int nAlready;
    };
    // Rows are padded to four bytes, and the widths cover that: 5 pixels take 15 bytes padded to
    // 16, 1 takes 3 padded to 4, 321 take 963 padded to 964, and 8 take exactly 24. The last field
    // also covers an empty list.
    for (const Case& c : {Case{5, 3, 4, 2}, Case{1, 1, 1, 0}, Case{321, 2, 3, 1}, Case{8, 6, 6, 3}}) {
        SCOPED_TRACE(std::to_string(c.nWidth) + "x" + std::to_string(c.nHeight));
        TempFile file("frames.avi", Video(c.nWidth, c.nHeight, 24, c.nFrames));
        BoxRecorder boxes;
        CFrameList frames = ListOf(c.nAlready);
        // An empty list has no frames[0] to look at, so the pointer stays null and the check of
        // the old frames is skipped.
        const BYTE* pFirstBefore = c.nAlready ? frames[0].GetBits() : nullptr;
        // Taken before the reader exists; the counts are compared with this value and not with 0,
        // so the test does not depend on what else has the library started.
        const int nInits = avifile::LibraryInitCount();
        {
            // The inner scope ends the reader's life before the checks below, which look at the
            // state its destructor leaves behind.
            CAviReader reader(file.CPath());
            EXPECT_EQ(avifile::LibraryInitCount(), nInits + 1);
            ASSERT_TRUE(Load(reader, &frames));
        }
        EXPECT_EQ(avifile::LibraryInitCount(), nInits);
        EXPECT_EQ(LiveHandles(), 0);
        EXPECT_TRUE(boxes.Boxes().empty());
        ASSERT_EQ(frames.size(), std::size_t(c.nAlready + c.nFrames));
        if (pFirstBefore) {
            EXPECT_EQ(frames[0].GetWidth(), 2u) << "the frames already there stay as they were";
        }
        const DWORD nLineWidth = DWORD(Stride(c.nWidth, 24));
        for (int i = 0; i < c.nFrames; ++i) {
            // Loaded frame i sits behind the frames the list already held: with 2 held, frame 0 of
            // the video is frames[2].
            const CDib& dib = frames[std::size_t(c.nAlready + i)];
            ASSERT_FALSE(dib.IsEmpty());
            EXPECT_EQ(dib.GetWidth(), DWORD(c.nWidth));
            EXPECT_EQ(dib.GetHeight(), DWORD(c.nHeight));
            EXPECT_EQ(dib.GetBitCount(), 24);
            EXPECT_EQ(dib.GetLineWidth(), nLineWidth);
            const BITMAPINFOHEADER bih = dib.GetBitmapInfoHeader();
            EXPECT_EQ(bih.biCompression, BI_RGB);
            // The image size counts the row padding: for 5x3 it is 16 * 3 = 48 bytes, not 45.
            EXPECT_EQ(bih.biSizeImage, nLineWidth * DWORD(c.nHeight));
            EXPECT_EQ(bih.biClrUsed, 0u);
            const Bytes expected = Pattern(c.nWidth, c.nHeight, 24, i);
            // The whole block is compared, so a wrong row order, a shifted start or changed
            // padding shows up, and so does a frame out of order.
            EXPECT_EQ(Bytes(dib.GetBits(), dib.GetBits() + expected.size()), expected) << "frame " << i;
            if (i > 0) {
                // If neighbouring frames shared one block, the later one would overwrite the
                // earlier.
                EXPECT_NE(dib.GetBits(), frames[std::size_t(c.nAlready + i - 1)].GetBits()) << "a block of its own";
            }
        }
    }
}

// Streaming hands on the frames a load keeps, in order, each in the one picture it reuses; the
// reader ends with everything released and no box.
TEST(AviReader, StreamHandsOnTheFramesALoadKeeps)
{
    // Both widths need row padding, 1 byte each, so a mix-up of pixel width and row length would
    // show in the comparisons.
    for (const int nWidth : {5, 321}) {
        SCOPED_TRACE(nWidth);
        TempFile file("frames.avi", Video(nWidth, 3, 24, 4));
        BoxRecorder boxes;
        CFrameList loaded;
        {
            CAviReader reader(file.CPath());
            ASSERT_TRUE(Load(reader, &loaded));
        }
        std::vector<DWORD> positions;
        std::vector<const BYTE*> pictures;
        CFrameList streamed;
        {
            // Each way of reading gets a reader of its own on the same file, since one reader is
            // taken through its steps once.
            CAviReader reader(file.CPath());
            ASSERT_TRUE(reader.OpenRead() && reader.GetFileInfo() && reader.GetVideoStream());
            ASSERT_TRUE(reader.StreamFrames([&](DWORD nFrame, CDib* pFrame) {
                positions.push_back(nFrame);
                pictures.push_back(pFrame->GetBits());
                // The copy is taken before the picture is overwritten with 0xEE. The comparison at
                // the end therefore also needs the copy to own its pixels: a shared block would
                // hold 0xEE or a later frame.
                streamed.push_back(*pFrame);
                // The sink may change the picture: the next frame is whole again.
                std::memset(pFrame->GetBits(), 0xEE, pFrame->GetLineWidth() * pFrame->GetHeight());
                return true;
            }));
        }
        EXPECT_EQ(LiveHandles(), 0);
        EXPECT_TRUE(boxes.Boxes().empty());
        EXPECT_EQ(positions, (std::vector<DWORD>{0, 1, 2, 3}));
        // A set drops duplicates, so four equal addresses leave one element.
        EXPECT_EQ(std::set<const BYTE*>(pictures.begin(), pictures.end()).size(), 1u) << "one picture for all";
        // Viewed, the same frames come with the headers the loaded ones have.
        {
            CAviReader reader(file.CPath());
            ASSERT_TRUE(reader.OpenRead() && reader.GetFileInfo() && reader.GetVideoStream());
            std::size_t nViewed = 0;
            ASSERT_TRUE(reader.ViewFrames([&](DWORD nFrame, const BITMAPINFOHEADER& bih, const BYTE* pBits) {
                EXPECT_EQ(nFrame, nViewed);
                // at() throws when more frames are viewed than were loaded, so a surplus frame
                // fails the test instead of reading past the list. Too few are caught by the count
                // after the call.
                const CDib& expected = loaded.at(nViewed++);
                const BITMAPINFOHEADER header = expected.GetBitmapInfoHeader();
                // The header is compared byte for byte, so every field has to match, not just the
                // size and depth.
                EXPECT_EQ(std::memcmp(&bih, &header, sizeof(header)), 0);
                EXPECT_EQ(std::memcmp(pBits, expected.GetBits(), expected.GetLineWidth() * expected.GetHeight()), 0);
                return true;
            }));
            EXPECT_EQ(nViewed, loaded.size());
        }
        EXPECT_EQ(LiveHandles(), 0);
        // Must hold before the loop, which indexes both lists with the same i.
        ASSERT_EQ(streamed.size(), loaded.size());
        for (std::size_t i = 0; i < loaded.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(streamed[i].GetBitmapInfoHeader().biWidth, loaded[i].GetBitmapInfoHeader().biWidth);
            EXPECT_EQ(streamed[i].GetSize(), loaded[i].GetSize());
            EXPECT_EQ(std::memcmp(streamed[i].GetBits(), loaded[i].GetBits(), loaded[i].GetLineWidth() * loaded[i].GetHeight()), 0);
        }
    }
}

// A 24-bit frame that carries a colour table: its pixels start after the table.
TEST(AviReader, PixelsOfAFrameWithColoursStartAfterTheTable)
{
    AviDescription desc;
    desc.bih = RgbHeader(5, 4, 24);
    // At 24 bits a colour table is optional and the pixels do not use it. Two entries of four
    // bytes put 8 bytes between header and pixels; a reader that ignored biClrUsed would take
    // those 8 bytes as the first pixels.
    desc.bih.biClrUsed = 2;
    desc.colors = GrayColors(2);
    desc.frames = {Pattern(5, 4, 24, 0), Pattern(5, 4, 24, 1)};
    TempFile file("colours.avi", BuildAvi(desc));
    CFrameList frames;
    {
        CAviReader reader(file.CPath());
        ASSERT_TRUE(Load(reader, &frames));
    }
    ASSERT_EQ(frames.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(frames[i].GetBitmapInfoHeader().biClrUsed, 0u) << "the list holds plain 24-bit frames";
        // 64 bytes is the full picture: a row of 5 pixels is 15 bytes padded to 16, times 4 rows.
        EXPECT_EQ(Bytes(frames[i].GetBits(), frames[i].GetBits() + 64), desc.frames[i]);
    }
}

// What the path of a failure case names.
enum class Input { kFile, kNothing, kFolder, kFifo, kSocket, kDevice };

// One row of the failure table. The rows are aggregates, so the order of the fields is the order
// of the values in FailureCases().
struct FailureCase {
    const char* pszName;
    Bytes bytes;  // the file's content, for Input::kFile
    const char* pszText;
    const char* pszReason;  // after the path and ": "
    int nSucceedingSteps;  // steps before the failing one
    // Rows that leave this out have their bytes written to an ordinary file; for the other kinds
    // bytes is not used.
    Input input = Input::kFile;
};

// Makes what a case's path names; false when this system cannot make it.
bool MakeInput(const FailureCase& c, const std::string& strPath)
{
    switch (c.input) {
    case Input::kFile: return WriteFile(strPath, c.bytes);
    // The path is left without anything behind it, which is what the case tests.
    case Input::kNothing: return true;
    case Input::kFolder: return ::mkdir(strPath.c_str(), 0700) == 0;
    case Input::kFifo: return ::mkfifo(strPath.c_str(), 0600) == 0;
    // A link to an existing device is enough, because opening or examining the path follows it.
    // Making a device node would need special rights.
    case Input::kDevice: return ::symlink("/dev/null", strPath.c_str()) == 0;
    case Input::kSocket: {
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        // sun_path is a fixed array and the copy below includes the terminating NUL, so a path as
        // long as the array does not fit. Returning false makes the test skip.
        if (strPath.size() >= sizeof(addr.sun_path))
            return false;
        std::memcpy(addr.sun_path, strPath.c_str(), strPath.size() + 1);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        // bind() creates the socket's entry in the file system, and the entry stays after the
        // descriptor is closed.
        const bool bBound = fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0;
        // Closed even when bind() fails: a descriptor left open here would be counted by
        // LiveHandles() as one the reader kept.
        if (fd >= 0)
            ::close(fd);
        return bBound;
    }
    }
    // Reached only by a value that is none of the enumerators.
    return false;
}

// The bytes of a literal (NULs included, its terminator not) written over bytes from nAt on.
template <std::size_t N>
Bytes WithBytesAt(Bytes bytes, std::size_t nAt, const char (&aLiteral)[N])
{
    // N comes from the array type, so embedded NULs are copied where strlen would stop:
    // "RIFF\x38\0\0\0WAVEfmt " gives 16 bytes, not 5. The caller has to leave room for N - 1 bytes
    // from nAt on.
    std::memcpy(&bytes[nAt], aLiteral, N - 1);
    return bytes;
}

// Overwrites the first occurrence of one four-character code with another. Old and new are both
// four bytes, so the sizes and offsets stored in the file stay right. pszOld has to occur in
// bytes, since the match is written to without a check.
Bytes Replaced(Bytes bytes, const char* pszOld, const char* pszNew)
{
    auto it = std::search(bytes.begin(), bytes.end(), pszOld, pszOld + 4);
    std::memcpy(&*it, pszNew, 4);
    return bytes;
}

std::vector<FailureCase> FailureCases()
{
    AviDescription noVideo;
    noVideo.bih = RgbHeader(4, 2, 24);
    noVideo.frames = {Pattern(4, 2, 24, 0)};
    // A valid video whose stream type is then changed, so the file still parses and the search for
    // a video stream is what fails.
    const Bytes noVideoBytes = Replaced(BuildAvi(noVideo), "vids", "txts");

    // 8 bits per pixel with desc.colors left empty, which Video() would have filled.
    AviDescription noColours;
    noColours.bih = RgbHeader(4, 2, 8);
    noColours.frames = {Pattern(4, 2, 8, 0)};

    AviDescription empty;
    empty.bih = RgbHeader(4, 2, 24);

    AviDescription shortThird;
    shortThird.bih = RgbHeader(4, 2, 24);
    // A 4x2 frame at 24 bits needs 12 * 2 = 24 bytes and the third has 5. The good frame after it
    // shows that the reader stops at the bad one and does not skip it. The message counts from
    // one, so index 2 is reported as "frame 3 of 4".
    shortThird.frames = {Pattern(4, 2, 24, 0), Pattern(4, 2, 24, 1), Bytes(5, 0), Pattern(4, 2, 24, 3)};

    AviDescription unknownCodec;
    unknownCodec.bih = RgbHeader(4, 2, 24, MAKEFOURCC('X', 'Y', 'Z', '1'));
    unknownCodec.fccHandler = MAKEFOURCC('X', 'Y', 'Z', '1');
    unknownCodec.frames = {Bytes(10, 1)};

    AviDescription sevenBits;
    sevenBits.bih = RgbHeader(4, 2, 7);
    sevenBits.frames = {Bytes(16, 1)};

    AviDescription wide;
    wide.bih = RgbHeader(1, 2, 24);
    // Only the width in the header is raised, past the limit of 16384, while the frame data stays
    // at 16 bytes. The size is refused from the header, in GetVideoStream, before a frame is asked
    // for.
    wide.bih.biWidth = 20000;
    wide.frames = {Bytes(16, 1)};

    // Raw RGB under a FourCC, as the ffmpeg tool tags it (-c:v rawvideo -pix_fmt rgba, ...).
    auto tagged = [](DWORD nTag, int nBitCount) {
        AviDescription desc;
        desc.bih = RgbHeader(4, 2, nBitCount, nTag);
        // 4 * 2 pixels at 32 bits are 32 bytes and at 16 bits are 16. Rows of 16 and 8 bytes are
        // multiples of four already, so no padding is needed.
        desc.frames = {Bytes(std::size_t(4 * 2 * nBitCount / 8), 7), Bytes(std::size_t(4 * 2 * nBitCount / 8), 9)};
        return BuildAvi(desc);
    };

    const Bytes video = Video(4, 2, 24, 3);
    // The last number tells which step fails: 0 is OpenRead, 2 is GetVideoStream and 3 is the
    // reading of the frames. An unusable format fails at 2, whereas a format that decodes to
    // something other than 24 bits passes the first three steps and fails only at 3.
    return {
        {"NoFile", {}, "Error: AviFileOpenRead", "there is no such file", 0, Input::kNothing},
        {"Folder", {}, "Error: AviFileOpenRead", "it is a folder, not a file", 0, Input::kFolder},
        {"Fifo", {}, "Error: AviFileOpenRead", "it is a named pipe (FIFO), not a file", 0, Input::kFifo},
        {"Socket", {}, "Error: AviFileOpenRead", "it is a socket, not a file", 0, Input::kSocket},
        {"Device", {}, "Error: AviFileOpenRead", "it is a device, not a file", 0, Input::kDevice},
        {"EmptyFile", {}, "Error: AviFileOpenRead", "the file is empty", 0},
        {"NotAnAvi", Bytes(64, 'x'), "Error: AviFileOpenRead", "not an AVI file (it starts with 'xxxx')", 0},
        {"BinaryStart", Bytes(64, 0), "Error: AviFileOpenRead", "not an AVI file (it starts with the bytes 00 00 00 00)", 0},
        {"Mp4", WithBytesAt(Bytes(64, 0), 4, "ftypisom"), "Error: AviFileOpenRead",
         "not an AVI file (it starts with ftyp, an MP4 file)", 0},
        {"Matroska", WithBytesAt(Bytes(64, 0), 0, "\x1A\x45\xDF\xA3"), "Error: AviFileOpenRead",
         "not an AVI file (it starts with the bytes 1A 45 DF A3, a Matroska or WebM file)", 0},
        {"Wav", WithBytesAt(Bytes(64, 0), 0, "RIFF\x38\0\0\0WAVEfmt "), "Error: AviFileOpenRead",
         "not an AVI file (it starts with RIFF WAVE, a WAV sound file)", 0},
        {"OtherRiff", WithBytesAt(Bytes(64, 0), 0, "RIFF\x38\0\0\0ABCD"), "Error: AviFileOpenRead",
         "not an AVI file (it is a RIFF file of type 'ABCD')", 0},
        {"CutInItsFirstBytes", Bytes(video.begin(), video.begin() + 10), "Error: AviFileOpenRead",
         "the file ends inside its header", 0},
        {"CutInTheStreamList", Bytes(video.begin(), video.begin() + 100), "Error: AVIFileGetStream",
         "the file ends inside its header", 2},
        {"NoHeaderList", Replaced(video, "hdrl", "xxxx"), "Error: AviFileOpenRead",
         "the file has no header list (hdrl), so it cannot be read as an AVI file", 0},
        {"NoVideoStream", noVideoBytes, "Error: AVIFileGetStream", "the file holds no video stream", 2},
        {"NoColourTable", BuildAvi(noColours), "Error: AVIStreamGetFrameOpen",
         "the video's pixels are colour numbers of 8 bits, but its format record has no colour table", 2},
        {"UnknownCodec", BuildAvi(unknownCodec), "Error: AVIStreamGetFrameOpen",
         "the video is compressed with the codec 'XYZ1', which this build cannot decode", 2},
        {"SevenBits", BuildAvi(sevenBits), "Error: AVIStreamGetFrameOpen",
         "the uncompressed video has 7 bits per pixel, which is not a picture format (1, 4, 8, 16, 24 or 32)", 2},
        {"TooWide", BuildAvi(wide), "Error: AVIStreamGetFrameOpen",
         "the frame size 20000x2 is outside what can be read (1 to 16384 pixels each way, at most 1024 MiB a frame)",
         2},
        {"EightBits", Video(4, 2, 8, 3), "Error: Bitmap->biBitCount must be 24 bits",
         "its frames decode to 8 bits per pixel, and only 24-bit frames are loaded", 3},
        {"ThirtyTwoBits", Video(4, 2, 32, 3), "Error: Bitmap->biBitCount must be 24 bits",
         "its frames decode to 32 bits per pixel, and only 24-bit frames are loaded", 3},
        {"RgbaTag", tagged(MAKEFOURCC('R', 'G', 'B', 'A'), 32), "Error: Bitmap->biBitCount must be 24 bits",
         "its frames decode to 32 bits per pixel, and only 24-bit frames are loaded", 3},
        {"Rv16Tag", tagged(MAKEFOURCC('R', 'V', '1', '6'), 16), "Error: Bitmap->biBitCount must be 24 bits",
         "its frames decode to 16 bits per pixel, and only 24-bit frames are loaded", 3},
        {"NoFrames", BuildAvi(empty), "Error: AVIStreamGetFrame", "the video holds no frames", 3},
        {"UndecodableThirdFrame", BuildAvi(shortThird), "Error: AVIStreamGetFrame", "frame 3 of 4 cannot be decoded", 3},
    };
}

// Each failure through both last steps: keeping the frames and handing them on.
class AviReaderFailures : public ::testing::TestWithParam<std::tuple<FailureCase, bool>> {};

TEST_P(AviReaderFailures, ReleaseShowTheBoxAndKeepTheList)
{
    const FailureCase& c = std::get<0>(GetParam());
    const bool bStream = std::get<1>(GetParam());
    TempFile file(std::string(c.pszName) + ".avi");
    // A system that cannot make the input, for example because the socket path is too long, skips
    // the case instead of failing it.
    if (!MakeInput(c, file.Path()))
        GTEST_SKIP() << "cannot make " << file.Path();
    BoxRecorder boxes;
    CFrameList frames = ListOf(2);
    // The address of the pixels tells an untouched frame from one that was rebuilt with the same
    // content.
    const BYTE* pKept = frames[1].GetBits();
    const int nInits = avifile::LibraryInitCount();
    {
        CAviReader reader(file.CPath());
        // The steps are called through member pointers so that nStep can count those that
        // succeeded, which the && chain in Load() would not tell.
        bool (CAviReader::*apSteps[3])() = {&CAviReader::OpenRead, &CAviReader::GetFileInfo, &CAviReader::GetVideoStream};
        int nStep = 0;
        for (; nStep < 3; ++nStep) {
            if (!(reader.*apSteps[nStep])())
                break;
        }
        // The last step runs only after all three others succeeded. If one of them failed, nStep
        // is below 3 and neither branch is taken.
        if (nStep == 3 && bStream) {
            EXPECT_FALSE(reader.StreamFrames([](DWORD, CDib*) { return true; }));
        } else if (nStep == 3) {
            EXPECT_FALSE(reader.ReadFrames(&frames));
        }
        // nStep ends at 3 at most, because the fourth step is not part of the loop.
        EXPECT_EQ(nStep, std::min(c.nSucceedingSteps, 3));
        // Checked while the reader is still alive, so the release is the failing step's work and
        // not the destructor's.
        EXPECT_EQ(LiveHandles(), 0) << "the failing step released everything";
    }
    EXPECT_EQ(avifile::LibraryInitCount(), nInits);
    // Exactly one box for each failure; the assertion also guards the access to element 0 below.
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    const BoxRecorder::Box& box = boxes.Boxes()[0];
    EXPECT_EQ(box.strText, c.pszText);
    EXPECT_EQ(box.strReason, file.Path() + ": " + c.pszReason);
    EXPECT_EQ(box.strCaption, "Error");
    EXPECT_EQ(box.uType, MB_ICONERROR);
    EXPECT_FALSE(box.bOwner);
    EXPECT_EQ(box.nLiveHandles, 0) << "released before the box";
    // For the undecodable third frame this means that the two good frames before it do not stay in
    // the list: a load adds all frames or none.
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[1].GetBits(), pKept);
}

// Each row is run with false and with true. The names have to be unique and made of letters and
// digits, so they join the row's name and the mode, as in "NoFileKept" and "NoFileStreamed".
INSTANTIATE_TEST_SUITE_P(AviReader, AviReaderFailures,
                         ::testing::Combine(::testing::ValuesIn(FailureCases()), ::testing::Bool()),
                         [](const auto& param) {
                             return std::string(std::get<0>(param.param).pszName) +
                                    (std::get<1>(param.param) ? "Streamed" : "Kept");
                         });

// A video too large to hold in memory: 100000 frames of 1024x1024, frame 0 a picture of bytes 0x40
// and every frame after it a dropped frame (a repeat), so a small file that asks for 300 GB.
Bytes HugeVideo()
{
    AviDescription desc;
    desc.bih = RgbHeader(1024, 1024, 24);
    // resize() leaves all frames empty, and only the first is then filled. Its rows are 1024 * 3 =
    // 3072 bytes, so it holds 3 MiB.
    desc.frames.resize(100000);
    desc.frames[0] = Bytes(Stride(1024, 24) * 1024, 0x40);
    return BuildAvi(desc);
}

// A video that cannot be held in memory is refused before its frames are decoded.
TEST(AviReader, VideoThatCannotFitIsRefusedUpFront)
{
    TempFile file("huge.avi", HugeVideo());
    BoxRecorder boxes;
    CFrameList frames = ListOf(1);
    {
        CAviReader reader(file.CPath());
        EXPECT_FALSE(Load(reader, &frames));
        // As in the failure cases, checked before the destructor could do the releasing.
        EXPECT_EQ(LiveHandles(), 0);
    }
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    // The frames alone take 100000 * 3 MiB = 300000 MiB, which is 292.97 GiB and is shown as
    // 293.0. The memory for decoding and the amount available vary, so the reason is matched by a
    // pattern.
    EXPECT_EQ(boxes.Boxes()[0].strText, "Error: not enough memory for 100000 frames of 1024x1024");
    // How much it needs, its frames and their decoding apart, and how much there is.
    EXPECT_THAT(boxes.Boxes()[0].strReason,
                testing::MatchesRegex(file.Path() + ": the decoded video needs 293\\.[0-9] GiB of memory \\(293\\.0 GiB for its "
                                                    "frames, [1-9][0-9]* MiB to decode them\\), more than the [0-9.]+ [GM]iB available"));
    EXPECT_EQ(boxes.Boxes()[0].nLiveHandles, 0);
    // The list still has only the frame it started with.
    EXPECT_EQ(frames.size(), 1u);
}

// Handing the frames on holds one at a time, so the same video is not refused; a sink that stops
// the reading has shown its own box: the reader releases everything and shows none.
TEST(AviReader, StreamReadsAVideoTooLargeToKeepAndStopsWhenTheSinkSays)
{
    TempFile file("huge.avi", HugeVideo());
    for (const bool bView : {false, true}) {
        SCOPED_TRACE(bView ? "ViewFrames" : "StreamFrames");
        BoxRecorder boxes;
        std::vector<DWORD> positions;
        {
            CAviReader reader(file.CPath());
            ASSERT_TRUE(reader.OpenRead() && reader.GetFileInfo() && reader.GetVideoStream());
            // Shared by both calls, whose callbacks differ in their arguments. It accepts frames 0
            // and 1 and refuses frame 2, so the sink is called three times out of 100000.
            auto Take = [&](DWORD nFrame, const BYTE* pBits) {
                positions.push_back(nFrame);
                // Frames 1 and 2 are repeats with no data of their own, so this byte shows that
                // the picture of frame 0 is handed on again.
                EXPECT_EQ(pBits[0], 0x40);
                return nFrame < 2;
            };
            // A sink that stops the reading makes the call return false, as a failure does; the
            // empty list of boxes below is what tells the two apart.
            EXPECT_FALSE(bView ? reader.ViewFrames([&](DWORD nFrame, const BITMAPINFOHEADER&,
                                                       const BYTE* pBits) { return Take(nFrame, pBits); })
                               : reader.StreamFrames(
                                     [&](DWORD nFrame, CDib* pFrame) { return Take(nFrame, pFrame->GetBits()); }));
            EXPECT_EQ(LiveHandles(), 0);
        }
        // Frame 2 is recorded before it is refused, and nothing follows it.
        EXPECT_EQ(positions, (std::vector<DWORD>{0, 1, 2}));
        EXPECT_TRUE(boxes.Boxes().empty());
    }
}

} // namespace
