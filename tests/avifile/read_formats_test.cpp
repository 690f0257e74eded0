// Uncompressed RGB streams come out at their own bit count, bottom-up, with their colour table.
#include <gtest/gtest.h>

#include "tests/avifile/avitestutil.h"

namespace {

using namespace testavi;

struct RgbCase {
    const char* pszName;
    int nWidth;
    int nHeight;
    int nBitCount;
    bool bTopDown;
    int nColors;  // colour-table entries stored (and delivered)
    bool bDeclareColors;  // biClrUsed set to nColors (otherwise 0, meaning "all" for indexed)
};

const RgbCase kRgbCases[] = {
    {"Bgr24BottomUp", 5, 4, 24, false, 0, false},
    {"Bgr24TopDown", 5, 4, 24, true, 0, false},
    {"Bgr24Width1", 1, 3, 24, false, 0, false},
    {"Bgr24Width3", 3, 2, 24, true, 0, false},
    {"Bgr24Width321", 321, 2, 24, false, 0, false},
    {"Bgr24WithTwoColours", 5, 4, 24, false, 2, true},
    {"Bgra32", 3, 2, 32, false, 0, false},
    {"Bgra32TopDown", 3, 3, 32, true, 0, false},
    {"Rgb555", 5, 3, 16, false, 0, false},
    {"Palette8", 5, 4, 8, false, 256, false},
    {"Palette8TopDownSixteen", 7, 3, 8, true, 16, true},
    {"Palette4", 7, 3, 4, false, 16, false},
    {"Mono1", 9, 2, 1, true, 2, false},
};

class RgbFormats : public ::testing::TestWithParam<RgbCase> {};

TEST_P(RgbFormats, FramesComeBottomUpAtTheirOwnBitCount)
{
    const RgbCase& c = GetParam();
    AviDescription desc;
    desc.bih = RgbHeader(c.nWidth, c.bTopDown ? -c.nHeight : c.nHeight, c.nBitCount);
    desc.colors = GrayColors(c.nColors);
    desc.bih.biClrUsed = c.bDeclareColors ? DWORD(c.nColors) : 0;
    const std::size_t nStride = Stride(c.nWidth, c.nBitCount);
    std::vector<Bytes> pictures;
    for (int i = 0; i < 3; ++i) {
        pictures.push_back(Pattern(c.nWidth, c.nHeight, c.nBitCount, i));
        desc.frames.push_back(c.bTopDown ? FlipRows(pictures.back(), nStride) : pictures.back());
    }
    TempFile file(std::string(c.pszName) + ".avi", BuildAvi(desc));
    OpenVideo video(file.CPath());
    ASSERT_EQ(video.hrOpen, 0);
    ASSERT_NE(video.pGetFrame, nullptr);
    EXPECT_EQ(video.fileInfo.dwLength, 3u);

    // Forward, then backward: each position gives its own picture whatever came before.
    for (int n : {0, 1, 2, 1, 0, 2}) {
        const BITMAPINFOHEADER* pbi = video.Frame(n);
        ASSERT_NE(pbi, nullptr) << "frame " << n;
        EXPECT_EQ(pbi->biSize, 40u);
        EXPECT_EQ(pbi->biWidth, c.nWidth);
        EXPECT_EQ(pbi->biHeight, c.nHeight);
        EXPECT_EQ(pbi->biBitCount, c.nBitCount);
        EXPECT_EQ(pbi->biCompression, BI_RGB);
        EXPECT_EQ(pbi->biSizeImage, nStride * std::size_t(c.nHeight));
        ASSERT_EQ(pbi->biClrUsed, DWORD(c.nColors));
        const auto* pColors = reinterpret_cast<const RGBQUAD*>(pbi + 1);
        for (int i = 0; i < c.nColors; ++i)
            ASSERT_EQ(std::memcmp(&pColors[i], &desc.colors[std::size_t(i)], 4), 0) << "colour " << i;
        EXPECT_EQ(PixelsOf(pbi), pictures[std::size_t(n)]) << "frame " << n;
    }
    EXPECT_EQ(video.Frame(3), nullptr);
    EXPECT_EQ(video.Frame(-1), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Read, RgbFormats, ::testing::ValuesIn(kRgbCases),
                         [](const auto& param) { return std::string(param.param.pszName); });

// 5-6-5 bit fields cannot be said with BI_RGB: the masks come along after the header.
TEST(RgbFormatsBitFields, NonStandardMasksArePassedOn)
{
    AviDescription desc;
    desc.bih = RgbHeader(5, 2, 16, BI_BITFIELDS);
    const DWORD aMasks[3] = {0xF800, 0x07E0, 0x001F};
    desc.colors.resize(3);
    std::memcpy(desc.colors.data(), aMasks, sizeof(aMasks));
    const Bytes picture = Pattern(5, 2, 16, 7);
    desc.frames = {picture};
    TempFile file("bitfields.avi", BuildAvi(desc));
    OpenVideo video(file.CPath());
    const BITMAPINFOHEADER* pbi = video.Frame(0);
    ASSERT_NE(pbi, nullptr);
    EXPECT_EQ(pbi->biCompression, BI_BITFIELDS);
    EXPECT_EQ(pbi->biClrUsed, 0u);
    EXPECT_EQ(std::memcmp(pbi + 1, aMasks, sizeof(aMasks)), 0);
    const auto* pBits = reinterpret_cast<const std::uint8_t*>(pbi + 1) + sizeof(aMasks);
    EXPECT_EQ(Bytes(pBits, pBits + picture.size()), picture);
}

// Some writers pack the rows of odd widths without padding; such a sample is exactly
// width x bytes per pixel x height long.
TEST(RgbFormatsRows, TightlyPackedRowsAreRead)
{
    AviDescription desc;
    desc.bih = RgbHeader(5, -3, 24);
    const Bytes picture = Pattern(5, 3, 24, 3);
    Bytes tight;
    for (int y = 2; y >= 0; --y)
        tight.insert(tight.end(), picture.begin() + y * 16, picture.begin() + y * 16 + 15);
    desc.frames = {tight};
    TempFile file("tight.avi", BuildAvi(desc));
    OpenVideo video(file.CPath());
    const BITMAPINFOHEADER* pbi = video.Frame(0);
    ASSERT_NE(pbi, nullptr);
    EXPECT_EQ(PixelsOf(pbi), picture);
}

TEST(RgbFormatsRows, SampleShorterThanThePictureGivesNoFrame)
{
    AviDescription desc;
    desc.bih = RgbHeader(4, 4, 24);
    Bytes good = Pattern(4, 4, 24, 1);
    desc.frames = {good, Bytes(good.begin(), good.end() - 5), good};
    TempFile file("short.avi", BuildAvi(desc));
    OpenVideo video(file.CPath());
    EXPECT_NE(video.Frame(0), nullptr);
    EXPECT_EQ(video.Frame(1), nullptr);
    ASSERT_NE(video.Frame(2), nullptr);
    EXPECT_EQ(PixelsOf(video.Frame(2)), good);
}

TEST(RgbFormatsRows, IndexedPictureWithoutColoursHasNoDecoder)
{
    AviDescription desc;
    desc.bih = RgbHeader(4, 4, 8);
    desc.frames = {Pattern(4, 4, 8, 1)};
    TempFile file("nocolours.avi", BuildAvi(desc));
    OpenVideo video(file.CPath());
    ASSERT_NE(video.pStream, nullptr);
    EXPECT_EQ(video.pGetFrame, nullptr);
}

// Raw YUV is converted to 24-bit BGR; a flat mid-gray picture must come out flat and gray.
TEST(YuvFormats, RawYuvComesAsBgr24)
{
    struct Case {
        const char* pszFourcc;
        std::size_t nBytes;  // for 4x2
    };
    for (const Case& c : {Case{"YUY2", 16}, Case{"UYVY", 16}, Case{"I420", 12}, Case{"YV12", 12}, Case{"NV12", 12}}) {
        AviDescription desc;
        desc.bih = RgbHeader(4, 2, 16, MAKEFOURCC(c.pszFourcc[0], c.pszFourcc[1], c.pszFourcc[2], c.pszFourcc[3]));
        Bytes sample(c.nBytes, 128);  // Y = U = V = 128
        desc.frames = {sample, Bytes(c.nBytes - 1, 128)};
        TempFile file(std::string(c.pszFourcc) + ".avi", BuildAvi(desc));
        OpenVideo video(file.CPath());
        const BITMAPINFOHEADER* pbi = video.Frame(0);
        ASSERT_NE(pbi, nullptr) << c.pszFourcc;
        EXPECT_EQ(pbi->biBitCount, 24);
        EXPECT_EQ(pbi->biWidth, 4);
        EXPECT_EQ(pbi->biHeight, 2);
        const Bytes pixels = PixelsOf(pbi);
        for (std::uint8_t v : pixels)
            ASSERT_NEAR(v, 130, 2) << c.pszFourcc;  // limited-range 128 is a little above mid-gray
        EXPECT_EQ(video.Frame(1), nullptr) << c.pszFourcc << ": a short sample";
    }
}

} // namespace

namespace {

// An 8-bit RLE stream whose '##pc' chunks change its colours: from the change on, every frame has
// the new colours, whether the changes are found through the index or by a scan of the file, and
// whichever frame was asked for before.
constexpr int kRleWidth = 8;
constexpr int kRleHeight = 4;
constexpr int kRleFrames = 20;
constexpr std::size_t kFirstChange = 15;  // entries 1 and 2
constexpr std::size_t kSecondChange = 18;  // all 256 entries (a count of 0)

// The colour number of a pixel: row r counted from the bottom, as the rows are stored.
int RleIndex(int x, int r, int nFrame) { return (x + r + nFrame) % 4; }

// Every row as one run of each pixel, then the end of the picture.
Bytes RlePicture(int nFrame)
{
    Bytes bytes;
    for (int r = 0; r < kRleHeight; ++r) {
        for (int x = 0; x < kRleWidth; ++x)
            bytes.insert(bytes.end(), {1, std::uint8_t(RleIndex(x, r, nFrame))});
        bytes.insert(bytes.end(), {0, 0});
    }
    bytes.back() = 1;  // the last end of line becomes the end of the picture
    return bytes;
}

RGBQUAD Quad(std::uint8_t r, std::uint8_t g, std::uint8_t b) { return RGBQUAD{b, g, r, 0}; }

// A change chunk: first entry, count, flags, then red, green, blue, flags per entry.
Bytes PaletteChange(int nFirst, const std::vector<RGBQUAD>& colors)
{
    Bytes bytes = {std::uint8_t(nFirst), std::uint8_t(colors.size() & 0xFF), 0, 0};
    for (const RGBQUAD& q : colors)
        bytes.insert(bytes.end(), {q.rgbRed, q.rgbGreen, q.rgbBlue, 0});
    return bytes;
}

class PaletteChanges : public ::testing::TestWithParam<Index> {};

TEST_P(PaletteChanges, FramesFromAChangeOnHaveTheNewColours)
{
    std::vector<RGBQUAD> original(256, Quad(0, 0, 0));
    original[0] = Quad(200, 10, 10);
    original[1] = Quad(10, 200, 10);
    original[2] = Quad(10, 10, 200);
    original[3] = Quad(90, 90, 90);
    std::vector<RGBQUAD> changed = original;
    changed[1] = Quad(250, 250, 0);
    changed[2] = Quad(0, 250, 250);
    std::vector<RGBQUAD> whole(256);
    for (int i = 0; i < 256; ++i)
        whole[std::size_t(i)] = Quad(std::uint8_t(255 - i), std::uint8_t(i * 3), std::uint8_t(i * 7));

    AviDescription desc;
    desc.bih = RgbHeader(kRleWidth, kRleHeight, 8, BI_RLE8);
    desc.colors = original;
    desc.index = GetParam();
    desc.nFramesPerRiff = GetParam() == Index::kOpenDml ? 7 : 0;  // the changes in later RIFFs
    for (int i = 0; i < kRleFrames; ++i)
        desc.frames.push_back(RlePicture(i));
    desc.paletteChanges = {{kFirstChange, PaletteChange(1, {changed[1], changed[2]})},
                           {kSecondChange, PaletteChange(0, whole)}};
    TempFile file("palette-change.avi", BuildAvi(desc));
    OpenVideo video(file.CPath());
    ASSERT_NE(video.pGetFrame, nullptr);
    ASSERT_EQ(video.fileInfo.dwLength, DWORD(kRleFrames));

    const std::size_t nStride = Stride(kRleWidth, 24);
    for (int n : {0, 1, 14, 15, 16, 17, 18, 19, 3, 16, 14, 19, 15, 0}) {
        const BITMAPINFOHEADER* pbi = video.Frame(n);
        ASSERT_NE(pbi, nullptr) << "frame " << n;
        ASSERT_EQ(pbi->biBitCount, 24);
        const std::vector<RGBQUAD>& colors =
            std::size_t(n) >= kSecondChange ? whole : std::size_t(n) >= kFirstChange ? changed : original;
        Bytes expected(nStride * kRleHeight, 0);
        for (int r = 0; r < kRleHeight; ++r) {
            for (int x = 0; x < kRleWidth; ++x) {
                const RGBQUAD& q = colors[std::size_t(RleIndex(x, r, n))];
                std::uint8_t* p = &expected[std::size_t(r) * nStride + std::size_t(x) * 3];
                p[0] = q.rgbBlue;
                p[1] = q.rgbGreen;
                p[2] = q.rgbRed;
            }
        }
        EXPECT_TRUE(PixelsOf(pbi) == expected) << "frame " << n;
    }
}

INSTANTIATE_TEST_SUITE_P(Read, PaletteChanges, ::testing::Values(Index::kRelative, Index::kNone, Index::kOpenDml),
                         [](const auto& param) {
                             return param.param == Index::kNone      ? "Scanned"
                                    : param.param == Index::kOpenDml ? "OpenDml"
                                                                     : "Indexed";
                         });

} // namespace
