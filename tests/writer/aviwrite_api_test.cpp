// The writing half of the AVI file services, called directly: what it accepts, what it refuses,
// and when the file takes the target's place.
#include <cstring>
#include <gtest/gtest.h>

#include "platform/avifile/aviwrite.h"
#include "platform/avifile/vfw.h"
#include "tests/writer/writer_support.h"

using namespace writertest;

namespace {

// The frame rate is dwRate / dwScale, so the default is 15 frames a second. Fields not set here
// stay zero. A rate of 0 makes the description that OneVideoStreamPerFile expects to be refused.
AVISTREAMINFOA VideoInfo(DWORD dwRate = 15)
{
    AVISTREAMINFOA info{};
    info.fccType = streamtypeVIDEO;
    info.dwScale = 1;
    info.dwRate = dwRate;
    return info;
}

BITMAPINFOHEADER Format24(LONG nWidth, LONG nHeight)
{
    BITMAPINFOHEADER bih{};
    bih.biSize = sizeof(bih);
    bih.biWidth = nWidth;
    bih.biHeight = nHeight;
    bih.biPlanes = 1;
    bih.biBitCount = 24;
    bih.biCompression = BI_RGB;
    // Each row is rounded up to a multiple of four bytes: a width of 5 gives 15 bytes, stored as
    // 16, and two rows make 32.
    bih.biSizeImage = DWORD((nWidth * 3 + 3) / 4 * 4 * nHeight);
    return bih;
}

// A created file with its stream and the 'DIB ' compressing stream over it.
struct OpenFile {
    // Each pointer stays null until the call that fills it succeeds, so a test asserts the one it
    // needs before using it.
    PAVIFILE pFile = nullptr;
    PAVISTREAM pStream = nullptr;
    PAVISTREAM pCompressed = nullptr;

    // A failing step ends the constructor without a report and leaves the later pointers null. The
    // object still counts as constructed, so its destructor runs and balances AVIFileInit even
    // then.
    explicit OpenFile(const std::string& strPath, const AVISTREAMINFOA& info = VideoInfo())
    {
        AVIFileInit();
        if (AVIFileOpenA(&pFile, strPath.c_str(), OF_WRITE | OF_CREATE, nullptr) != AVIERR_OK)
            return;
        if (AVIFileCreateStreamA(pFile, &pStream, &info) != AVIERR_OK)
            return;
        AVICOMPRESSOPTIONS options{};
        options.fccHandler = comptypeDIB;
        AVIMakeCompressedStream(&pCompressed, pStream, &options, nullptr);
    }
    // Releases the streams and then the file; the completion's result.
    HRESULT Close()
    {
        // The streams hold the file too, so they go first. With one still open, ReleaseAndComplete
        // would not drop the last reference, and its result would say nothing about the finished
        // file.
        AVIStreamRelease(pStream);
        AVIStreamRelease(pCompressed);
        // The destructor calls Close again after a test has done so. Clearing the pointers keeps
        // that second call from releasing anything twice; it relies on the release calls accepting
        // null.
        pStream = pCompressed = nullptr;
        const HRESULT hr = avifile::ReleaseAndComplete(pFile);
        pFile = nullptr;
        return hr;
    }
    ~OpenFile()
    {
        // The result is dropped here, so a test that cares about completion calls Close itself
        // first.
        Close();
        AVIFileExit();
    }
};

// An 8x2 24-bit format, then nFrames key frames of its 48 bytes.
::testing::AssertionResult WriteSmallFrames(OpenFile& file, LONG nFrames)
{
    // A row of 8 pixels takes 24 bytes, already a multiple of four, so two rows make the 48 bytes
    // written per frame. Positions start at 0, so the stream must not hold samples yet. The
    // returned result carries the reason into the caller's ASSERT_TRUE.
    BITMAPINFOHEADER bih = Format24(8, 2);
    if (AVIStreamSetFormat(file.pCompressed, 0, &bih, 40) != AVIERR_OK)
        return ::testing::AssertionFailure() << "the format was refused";
    std::vector<std::uint8_t> pixels(48);
    for (LONG i = 0; i < nFrames; ++i) {
        if (AVIStreamWrite(file.pCompressed, i, 1, pixels.data(), 48, AVIIF_KEYFRAME, nullptr, nullptr) != AVIERR_OK)
            return ::testing::AssertionFailure() << "frame " << i << " was refused";
    }
    return ::testing::AssertionSuccess();
}

TEST(AviWriteApi, OnlyTheDibHandlerMakesACompressingStream)
{
    TempDir dir;
    // The handler code is compared exactly: lower case, or a zero in place of the trailing blank,
    // does not pass for 'DIB '.
    const DWORD handlers[] = {0, MAKEFOURCC('M', 'J', 'P', 'G'), MAKEFOURCC('d', 'i', 'b', ' '), MAKEFOURCC('D', 'I', 'B', 0)};
    for (DWORD fcc : handlers) {
        SCOPED_TRACE(fcc);
        OpenFile file(dir.File("h.avi"));
        ASSERT_TRUE(file.pStream);
        // The constructor has already made a valid compressing stream. It is released so that the
        // refused attempt below starts from the plain stream alone.
        AVIStreamRelease(file.pCompressed);
        file.pCompressed = nullptr;
        AVICOMPRESSOPTIONS options{};
        options.fccHandler = fcc;
        // Starts as a non-null pointer that is never followed, so the null check below proves that
        // the refused call cleared it.
        PAVISTREAM pCompressed = reinterpret_cast<PAVISTREAM>(&options);
        EXPECT_NE(AVIMakeCompressedStream(&pCompressed, file.pStream, &options, nullptr), AVIERR_OK);
        EXPECT_EQ(pCompressed, nullptr);
        // AVIERR_OK means that completion met no error, not that a file exists: without a format
        // there is nothing to keep.
        EXPECT_EQ(file.Close(), AVIERR_OK);
        EXPECT_TRUE(dir.Names().empty()) << "a file that never got a format is not kept";
    }
}

TEST(AviWriteApi, FormatsThatAreNoUncompressedDibAreRefused)
{
    // Each case spoils one thing in a format that is otherwise good, so the refusal can be put
    // down to that. The lambdas capture nothing, which lets them convert to plain function
    // pointers. cbFormat is the length passed to the call, apart from the header's own biSize.
    struct Case {
        const char* pszName;
        void (*fnSpoil)(BITMAPINFOHEADER&);
        LONG cbFormat;
    };
    const Case cases[] = {
        {"zero width", [](BITMAPINFOHEADER& b) { b.biWidth = 0; }, 40},
        {"top-down", [](BITMAPINFOHEADER& b) { b.biHeight = -4; }, 40},
        {"compressed", [](BITMAPINFOHEADER& b) { b.biCompression = MAKEFOURCC('M', 'J', 'P', 'G'); }, 40},
        {"bit fields", [](BITMAPINFOHEADER& b) { b.biCompression = BI_BITFIELDS; }, 40},
        {"odd bit count", [](BITMAPINFOHEADER& b) { b.biBitCount = 12; }, 40},
        {"eight bits without colours", [](BITMAPINFOHEADER& b) { b.biBitCount = 8; }, 40},
        {"short header", [](BITMAPINFOHEADER&) {}, 39},
        {"header size", [](BITMAPINFOHEADER& b) { b.biSize = 12; }, 40},
        {"image past 4 GiB", [](BITMAPINFOHEADER& b) { b.biWidth = 65536; b.biHeight = 65536; }, 40},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        OpenFile file(dir.File("f.avi"));
        ASSERT_TRUE(file.pCompressed);
        // The image size is worked out before the spoiling and stays at 48 bytes. In the 65536 x
        // 65536 case the true size is 196608 bytes a row, 12 GiB in all, so the refusal has to
        // come from the dimensions.
        BITMAPINFOHEADER bih = Format24(4, 4);
        c.fnSpoil(bih);
        EXPECT_NE(AVIStreamSetFormat(file.pCompressed, 0, &bih, c.cbFormat), AVIERR_OK);
        EXPECT_EQ(file.Close(), AVIERR_OK);
        EXPECT_TRUE(dir.Names().empty());
    }
}

TEST(AviWriteApi, PaletteFormatCarriesItsColourTable)
{
    TempDir dir;
    const std::string strFile = dir.File("pal.avi");
    {
        OpenFile file(strFile);
        // The header's 40 bytes are followed by 256 colours of 4 bytes each, 1064 bytes in all.
        // biClrUsed stays 0, which for 8 bits means the full table.
        std::vector<std::uint8_t> format(40 + 4 * 256);
        BITMAPINFOHEADER bih = Format24(4, 2);
        bih.biBitCount = 8;
        // Replaces the 24 bytes that Format24 worked out for three bytes a pixel: at one byte a
        // pixel a row is 4 bytes, and there are two.
        bih.biSizeImage = 8;
        std::memcpy(format.data(), &bih, sizeof(bih));
        // Neighbouring bytes differ, so a table that is shifted or cut short shows up in the
        // comparison with the file's format chunk.
        for (std::size_t i = 40; i < format.size(); ++i)
            format[i] = std::uint8_t(i);
        ASSERT_EQ(AVIStreamSetFormat(file.pCompressed, 0, format.data(), LONG(format.size())), AVIERR_OK);
        std::uint8_t pixels[8] = {1, 2, 3, 4, 5, 6, 7, 8};
        ASSERT_EQ(AVIStreamWrite(file.pCompressed, 0, 1, pixels, 8, AVIIF_KEYFRAME, nullptr, nullptr), AVIERR_OK);
        ASSERT_EQ(file.Close(), AVIERR_OK);
        std::string strError;
        const auto dump = DumpAvi(strFile, &strError);
        ASSERT_TRUE(dump) << strError;
        EXPECT_EQ(dump->strf, format);
    }
}

// Samples go in one at a time at the next position, with the size the format gives (or 0, a
// dropped frame). Anything else is refused, and a refused write spoils the file.
TEST(AviWriteApi, SamplesAreAppendedInOrderWithTheFormatsSize)
{
    TempDir dir;
    const BITMAPINFOHEADER bih = Format24(5, 2);  // 16 bytes a row
    std::vector<std::uint8_t> pixels(32, 7);
    // Every case follows one good sample at position 0, so the only position accepted next is 1,
    // with one sample of 32 bytes. Each row departs from that in its position, its count or its
    // size.
    struct Case {
        const char* pszName;
        LONG lStart, lSamples, cb;
    };
    const Case refused[] = {
        {"position ahead", 2, 1, 32}, {"position behind", 0, 1, 32}, {"two samples", 1, 2, 64},
        {"size short", 1, 1, 31},     {"size long", 1, 1, 33},      {"negative position", -1, 1, 32},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.pszName);
        OpenFile file(dir.File("s.avi"));
        ASSERT_EQ(AVIStreamSetFormat(file.pCompressed, 0, const_cast<BITMAPINFOHEADER*>(&bih), 40), AVIERR_OK);
        ASSERT_EQ(AVIStreamWrite(file.pCompressed, 0, 1, pixels.data(), 32, AVIIF_KEYFRAME, nullptr, nullptr), AVIERR_OK);
        // The buffer is as long as the size passed, so even the 33 and 64 byte cases have real
        // memory behind them should the call read it.
        std::vector<std::uint8_t> buffer(std::size_t(std::max<LONG>(c.cb, 0)), 1);
        // Starts at -1 so that the 0 expected below must have been stored by the refused call.
        LONG lWritten = -1;
        EXPECT_NE(AVIStreamWrite(file.pCompressed, c.lStart, c.lSamples, buffer.data(), c.cb, AVIIF_KEYFRAME, &lWritten,
                                 nullptr),
                  AVIERR_OK);
        EXPECT_EQ(lWritten, 0);
        // Once spoilt, even a good sample is refused.
        EXPECT_NE(AVIStreamWrite(file.pCompressed, 1, 1, pixels.data(), 32, AVIIF_KEYFRAME, nullptr, nullptr), AVIERR_OK);
        // Dropping a spoilt file is not a completion error: Close still gives AVIERR_OK while the
        // folder stays empty. The failure shows in the result of the write.
        EXPECT_EQ(file.Close(), AVIERR_OK);
        EXPECT_TRUE(dir.Names().empty());
    }

    const std::string strFile = dir.File("good.avi");
    OpenFile file(strFile);
    ASSERT_EQ(AVIStreamSetFormat(file.pCompressed, 0, const_cast<BITMAPINFOHEADER*>(&bih), 40), AVIERR_OK);
    LONG lSamples = 0, lBytes = 0;
    ASSERT_EQ(AVIStreamWrite(file.pCompressed, 0, 1, pixels.data(), 32, AVIIF_KEYFRAME, &lSamples, &lBytes), AVIERR_OK);
    EXPECT_EQ(lSamples, 1);
    EXPECT_EQ(lBytes, 32);
    // A dropped frame has no data and no key frame flag, yet it takes up position 1, so the next
    // sample goes to 2.
    ASSERT_EQ(AVIStreamWrite(file.pCompressed, 1, 1, nullptr, 0, 0, nullptr, nullptr), AVIERR_OK);
    ASSERT_EQ(AVIStreamWrite(file.pCompressed, 2, 1, pixels.data(), 32, AVIIF_KEYFRAME, nullptr, nullptr), AVIERR_OK);
    ASSERT_EQ(file.Close(), AVIERR_OK);
    std::string strError;
    const auto dump = DumpAvi(strFile, &strError);
    ASSERT_TRUE(dump) << strError;
    ASSERT_EQ(dump->samples.size(), 3u);
    EXPECT_EQ(dump->samples[0].nSize, 32u);
    EXPECT_EQ(dump->samples[1].nSize, 0u);
    EXPECT_EQ(dump->samples[2].nSize, 32u);
}

TEST(AviWriteApi, FormatIsFixedOnceSamplesAreWritten)
{
    TempDir dir;
    OpenFile file(dir.File("fixed.avi"));
    BITMAPINFOHEADER bih = Format24(2, 2);
    ASSERT_EQ(AVIStreamSetFormat(file.pCompressed, 0, &bih, 40), AVIERR_OK);
    std::uint8_t pixels[16] = {};
    ASSERT_EQ(AVIStreamWrite(file.pCompressed, 0, 1, pixels, 16, AVIIF_KEYFRAME, nullptr, nullptr), AVIERR_OK);
    // Even the same format is refused now, because a sample has already been written with it.
    EXPECT_NE(AVIStreamSetFormat(file.pCompressed, 0, &bih, 40), AVIERR_OK);
}

TEST(AviWriteApi, StreamAndFileInfoFollowTheWrites)
{
    TempDir dir;
    OpenFile file(dir.File("i.avi"));
    ASSERT_TRUE(WriteSmallFrames(file, 3));

    // Both structures are read while the file is still open, so the figures come from the writer's
    // running state. The length counts the three samples, the buffer size is that of one sample,
    // and width and height come from the format.
    AVISTREAMINFOA si{};
    ASSERT_EQ(AVIStreamInfoA(file.pCompressed, &si, sizeof(si)), AVIERR_OK);
    EXPECT_EQ(si.fccType, streamtypeVIDEO);
    EXPECT_EQ(si.dwRate, 15u);
    EXPECT_EQ(si.dwScale, 1u);
    EXPECT_EQ(si.dwLength, 3u);
    EXPECT_EQ(si.dwSuggestedBufferSize, 48u);

    AVIFILEINFOA fi{};
    ASSERT_EQ(AVIFileInfoA(file.pFile, &fi, sizeof(fi)), AVIERR_OK);
    EXPECT_EQ(fi.dwStreams, 1u);
    EXPECT_EQ(fi.dwLength, 3u);
    EXPECT_EQ(fi.dwWidth, 8u);
    EXPECT_EQ(fi.dwHeight, 2u);
    EXPECT_EQ(fi.dwRate, 15u);
}

// The header fields the caller gives travel through the file to what the reader hands out.
TEST(AviWriteApi, TheCallersStreamFieldsReachTheReader)
{
    TempDir dir;
    const std::string strPath = dir.File("h.avi");
    // 30000 / 1001 is about 29.97 frames a second. Rate and scale must both survive as given, as a
    // rounded rate would lose the fraction.
    AVISTREAMINFOA written = VideoInfo(30000);
    written.dwScale = 1001;
    written.wPriority = 2;
    written.wLanguage = 0x0409;
    written.dwQuality = 7500;
    {
        // The inner block ends the writer before the reader opens the same path. Its destructor
        // also calls AVIFileExit, which is why the reading part makes its own AVIFileInit call.
        OpenFile file(strPath, written);
        ASSERT_TRUE(WriteSmallFrames(file, 2));
        ASSERT_EQ(file.Close(), AVIERR_OK);
    }

    AVIFileInit();
    PAVIFILE pFile = nullptr;
    PAVISTREAM pStream = nullptr;
    ASSERT_EQ(AVIFileOpenA(&pFile, strPath.c_str(), OF_READ, nullptr), AVIERR_OK);
    ASSERT_EQ(AVIFileGetStream(pFile, &pStream, streamtypeVIDEO, 0), AVIERR_OK);
    AVISTREAMINFOA read{};
    // A failed check here does not leave the test, so the releases below still run.
    EXPECT_EQ(AVIStreamInfoA(pStream, &read, sizeof(read)), AVIERR_OK);
    AVIStreamRelease(pStream);
    AVIFileRelease(pFile);
    AVIFileExit();
    EXPECT_EQ(read.fccType, streamtypeVIDEO);
    EXPECT_EQ(read.dwScale, 1001u);
    EXPECT_EQ(read.dwRate, 30000u);
    EXPECT_EQ(read.wPriority, 2u);
    EXPECT_EQ(read.wLanguage, 0x0409u);
    EXPECT_EQ(read.dwQuality, 7500u);
    // The caller left the length and the buffer size at zero; these values come from the two
    // frames of 48 bytes.
    EXPECT_EQ(read.dwLength, 2u);
    EXPECT_EQ(read.dwSuggestedBufferSize, 48u);
}

TEST(AviWriteApi, OneVideoStreamPerFile)
{
    TempDir dir;
    OpenFile file(dir.File("one.avi"));
    ASSERT_TRUE(file.pStream);
    const AVISTREAMINFOA video = VideoInfo();
    PAVISTREAM pSecond = nullptr;
    EXPECT_NE(AVIFileCreateStreamA(file.pFile, &pSecond, &video), AVIERR_OK);
    EXPECT_EQ(pSecond, nullptr);

    // The audio type and the zero rate are tried on a file that has no stream yet. On the first
    // file they would be refused for being a second stream, whatever they held.
    PAVIFILE pOther = nullptr;
    ASSERT_EQ(AVIFileOpenA(&pOther, dir.File("two.avi").c_str(), OF_WRITE | OF_CREATE, nullptr), AVIERR_OK);
    AVISTREAMINFOA audio = VideoInfo();
    audio.fccType = streamtypeAUDIO;
    EXPECT_NE(AVIFileCreateStreamA(pOther, &pSecond, &audio), AVIERR_OK);
    const AVISTREAMINFOA noRate = VideoInfo(0);
    EXPECT_NE(AVIFileCreateStreamA(pOther, &pSecond, &noRate), AVIERR_OK);
    // No OpenFile owns this handle, so it is released by hand. A file without any stream completes
    // without an error.
    EXPECT_EQ(avifile::ReleaseAndComplete(pOther), AVIERR_OK);
}

// A file with its format and no sample is a valid, empty video.
TEST(AviWriteApi, FileWithoutSamplesIsCompleteAndEmpty)
{
    TempDir dir;
    const std::string strFile = dir.File("empty.avi");
    OpenFile file(strFile);
    BITMAPINFOHEADER bih = Format24(3, 3);
    ASSERT_EQ(AVIStreamSetFormat(file.pCompressed, 0, &bih, 40), AVIERR_OK);
    ASSERT_EQ(file.Close(), AVIERR_OK);
    std::string strError;
    const auto dump = DumpAvi(strFile, &strError);
    ASSERT_TRUE(dump) << strError;
    EXPECT_TRUE(dump->samples.empty());
    EXPECT_TRUE(dump->idx1.empty());
    // Offset 32 of the stream header is its dwLength field, the number of samples.
    EXPECT_EQ(AviDump::Dword(dump->strh, 32), 0u);
}

// The streams hold the file: releasing the file's handle first completes it only when the last
// stream goes.
TEST(AviWriteApi, FileIsCompletedWhenItsLastReferenceGoes)
{
    TempDir dir;
    const std::string strFile = dir.File("late.avi");
    OpenFile file(strFile);
    BITMAPINFOHEADER bih = Format24(2, 2);
    ASSERT_EQ(AVIStreamSetFormat(file.pCompressed, 0, &bih, 40), AVIERR_OK);
    std::uint8_t pixels[16] = {};
    ASSERT_EQ(AVIStreamWrite(file.pCompressed, 0, 1, pixels, 16, AVIIF_KEYFRAME, nullptr, nullptr), AVIERR_OK);

    // The result is AVIERR_OK although nothing is in place yet, since both streams still hold the
    // file.
    EXPECT_EQ(avifile::ReleaseAndComplete(file.pFile), AVIERR_OK);
    file.pFile = nullptr;
    AVIStreamRelease(file.pStream);
    file.pStream = nullptr;
    // The compressing stream alone is enough to keep the file open.
    EXPECT_FALSE(FileExists(strFile));
    AVIStreamRelease(file.pCompressed);
    file.pCompressed = nullptr;
    EXPECT_TRUE(FileExists(strFile));
    // The finished file is the only name in the folder, so no temporary file remains beside it.
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"late.avi"});
}

} // namespace
