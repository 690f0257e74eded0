// What FFmpeg writes, we read: AVIs made by the ffmpeg tool at test time, compared frame by frame
// with the tool's own decode to bgr24, forward, backward and at random positions.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <optional>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "codecs/decoder.h"
#include "tests/avifile/avitestutil.h"

namespace {

using namespace testavi;

// A moving test picture with noise of its own in every frame: at these small sizes the plain test
// picture repeats frames, and a reader that gave the wrong one would go unnoticed.
std::string Source(int nWidth, int nHeight)
{
    return "-f lavfi -i testsrc2=size=" + std::to_string(nWidth) + "x" + std::to_string(nHeight) +
           ":rate=25,noise=alls=30:allf=t:all_seed=42";
}

bool HaveFfmpeg()
{
    static const bool s_bHave = std::system("ffmpeg -hide_banner -loglevel quiet -version >/dev/null 2>&1") == 0;
    return s_bHave;
}

bool HaveEncoder(const std::string& strName)
{
    const std::string strCommand = "ffmpeg -hide_banner -loglevel quiet -h encoder=" + strName +
                                   " 2>/dev/null | grep -q 'Encoder " + strName + "'";
    return std::system(strCommand.c_str()) == 0;
}

bool RunCommand(const std::string& strCommand)
{
    const int nStatus = std::system(strCommand.c_str());
    return nStatus != -1 && WIFEXITED(nStatus) && WEXITSTATUS(nStatus) == 0;
}

// The tool's own decode of an input: every frame as top-down rows of width x 3 bytes.
Bytes FfmpegBgr24(const std::string& strInput)
{
    const std::string strCommand = "ffmpeg -hide_banner -loglevel error -nostdin " + strInput +
                                   " -map 0:v:0 -fps_mode passthrough -f rawvideo -pix_fmt bgr24 -";
    Bytes bytes;
    if (FILE* pPipe = popen(strCommand.c_str(), "r")) {
        std::uint8_t aBuffer[1 << 16];
        std::size_t n = 0;
        while ((n = std::fread(aBuffer, 1, sizeof(aBuffer), pPipe)) > 0)
            bytes.insert(bytes.end(), aBuffer, aBuffer + n);
        pclose(pPipe);
    }
    return bytes;
}

// One delivered frame as top-down rows of width x 3 bytes (alpha dropped, colours looked up).
Bytes TopDownBgr(const BITMAPINFOHEADER* pbi)
{
    const int nWidth = pbi->biWidth;
    const int nHeight = pbi->biHeight;
    const std::size_t nStride = Stride(nWidth, pbi->biBitCount);
    const auto* pColors = reinterpret_cast<const RGBQUAD*>(pbi + 1);
    Bytes out;
    out.reserve(std::size_t(nWidth) * std::size_t(nHeight) * 3);
    for (int y = nHeight - 1; y >= 0; --y) {
        const std::uint8_t* pRow = BitsOf(pbi) + std::size_t(y) * nStride;
        for (int x = 0; x < nWidth; ++x) {
            if (pbi->biBitCount == 8) {
                const RGBQUAD& q = pColors[pRow[x]];
                out.insert(out.end(), {q.rgbBlue, q.rgbGreen, q.rgbRed});
            } else {
                const std::uint8_t* p = pRow + std::size_t(x) * (pbi->biBitCount / 8);
                out.insert(out.end(), p, p + 3);
            }
        }
    }
    return out;
}

double Psnr(const Bytes& a, const Bytes& b)
{
    if (a.size() != b.size() || a.empty())
        return 0;
    double dSum = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const double d = double(a[i]) - double(b[i]);
        dSum += d * d;
    }
    if (dSum == 0)
        return INFINITY;
    return 10 * std::log10(255.0 * 255.0 * double(a.size()) / dSum);
}

// Frame n of ours against frame n of a reference holding frames of nFrameBytes each: the same
// bytes where bExact, otherwise at least 40 dB from them.
::testing::AssertionResult FrameMatches(const Bytes& ours, const Bytes& reference, std::size_t nFrameBytes, int n,
                                        bool bExact)
{
    const Bytes theirs(reference.begin() + std::ptrdiff_t(nFrameBytes) * n,
                       reference.begin() + std::ptrdiff_t(nFrameBytes) * (n + 1));
    if (bExact ? ours == theirs : Psnr(ours, theirs) >= 40.0)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "frame " << n << (bExact ? " differs" : " is further than 40 dB")
                                         << ", PSNR " << Psnr(ours, theirs);
}

struct InteropCase {
    const char* pszName;
    const char* pszEncoder;  // must be present in the tool
    const char* pszArgs;  // output options
    int nWidth;
    int nHeight;
    int nFrames;
    int nBitCount;  // what our decoder delivers
    bool bExact;  // else PSNR >= 40 dB
    bool bAudio;  // with a PCM track running longer than the video
};

#define BT709 "-colorspace bt709 -color_primaries bt709 -color_trc bt709"

const InteropCase kInteropCases[] = {
    {"RawBgr24", "rawvideo", "-c:v rawvideo -pix_fmt bgr24", 64, 48, 6, 24, true, true},
    // The tool packs the rows of widths like this one without padding.
    {"RawBgr24TightRows", "rawvideo", "-c:v rawvideo -pix_fmt bgr24", 66, 48, 4, 24, true, false},
    {"RawPal8", "rawvideo", "-c:v rawvideo -pix_fmt pal8", 64, 48, 4, 8, true, false},
    {"RawBgra", "rawvideo", "-c:v rawvideo -pix_fmt bgra", 64, 48, 4, 32, true, false},
    {"RawYuyv422", "rawvideo", "-c:v rawvideo -pix_fmt yuyv422", 64, 48, 4, 24, false, false},
    {"RawYuv420p", "rawvideo", "-c:v rawvideo -pix_fmt yuv420p", 64, 48, 4, 24, false, true},
    // Raw pictures under the FourCC the tool gives them (YUV9, RV24).
    {"RawYuv410p", "rawvideo", "-c:v rawvideo -pix_fmt yuv410p", 64, 48, 4, 24, false, false},
    {"RawRv24", "rawvideo", "-c:v rawvideo -pix_fmt bgr24 -vtag RV24", 64, 48, 4, 24, true, false},
    {"RawYvu9", "rawvideo", "-c:v rawvideo -pix_fmt yuv410p -vtag YVU9", 64, 48, 4, 24, false, false},
    {"RawYuv420pOddWidth", "rawvideo", "-c:v rawvideo -pix_fmt yuv420p", 70, 48, 3, 24, false, false},
    {"Mjpeg", "mjpeg", "-c:v mjpeg -q:v 3", 64, 48, 8, 24, false, true},
    {"Mpeg4BFrames", "mpeg4", "-c:v mpeg4 -bf 2 -g 12 -q:v 4", 64, 48, 30, 24, false, true},
    {"Mpeg4BFramesClosedGop", "mpeg4", "-c:v mpeg4 -bf 2 -g 8 -flags +cgop -sc_threshold 1000000000 -q:v 4", 64, 48, 20, 24, false, false},
    {"H264BFrames", "libx264", "-c:v libx264 -preset veryfast -bf 3 -g 12 -pix_fmt yuv420p", 64, 48, 30, 24, false,
     true},
    {"HuffyuvRgb", "huffyuv", "-c:v huffyuv -pix_fmt rgb24", 64, 48, 5, 24, true, false},
    {"HuffyuvYuv422", "huffyuv", "-c:v huffyuv -pix_fmt yuv422p", 64, 48, 5, 24, false, false},
    {"Ffv1Rgb", "ffv1", "-c:v ffv1 -pix_fmt bgr0", 64, 48, 5, 24, true, false},
    {"Ffv1Yuv420p", "ffv1", "-c:v ffv1 -pix_fmt yuv420p", 64, 48, 5, 24, false, false},
    // Gray that names no range is full range at every depth, as FFmpeg converts it.
    {"Ffv1Gray8", "ffv1", "-c:v ffv1 -pix_fmt gray", 64, 48, 4, 24, true, false},
    {"Ffv1Gray10", "ffv1", "-c:v ffv1 -pix_fmt gray10le", 64, 48, 4, 24, true, false},
    {"Ffv1Gray12", "ffv1", "-c:v ffv1 -pix_fmt gray12le", 64, 48, 4, 24, true, false},
    {"Ffv1Gray16", "ffv1", "-c:v ffv1 -pix_fmt gray16le", 64, 48, 4, 24, true, false},
    {"JpeglsGray16", "jpegls", "-c:v jpegls -pix_fmt gray16le", 64, 48, 4, 24, true, false},
    {"DvPal", "dvvideo", "-c:v dvvideo -pix_fmt yuv420p -s 720x576 -r 25", 720, 576, 4, 24, false, true},
    {"Cinepak", "cinepak", "-c:v cinepak", 64, 48, 5, 24, false, false},
    {"MsVideo1", "msvideo1", "-c:v msvideo1", 64, 48, 5, 24, false, false},
    {"UtVideo", "utvideo", "-c:v utvideo -pix_fmt gbrp", 64, 48, 4, 24, true, false},
    // PNG under the tags OpenCV's writer and others give it: every sample is a picture of its own
    // (under MPNG too); read as differences, the frames after the first would pile up.
    {"PngTaggedPng", "png", "-c:v png -vtag 'png '", 64, 48, 5, 24, true, false},
    {"PngTaggedPng1", "png", "-c:v png -vtag PNG1", 64, 48, 5, 24, true, false},
    {"PngTaggedMpng", "png", "-c:v png -vtag MPNG", 64, 48, 5, 24, true, false},
    // Tagged FLV1, as the tool writes it.
    {"Flv1", "flv", "-c:v flv", 64, 48, 5, 24, false, false},
    // Streams that name their matrix and range: BT.709, as HD cameras and broadcasts write them.
    {"H264Bt709", "libx264", "-c:v libx264 -preset veryfast -bf 2 -g 12 -pix_fmt yuv420p " BT709, 64, 48, 12, 24,
     false, false},
    // Full range in a plain YUV format (H.264's decoder gives yuvj420p instead).
    {"Vp9Bt709FullRange", "libvpx-vp9", "-c:v libvpx-vp9 -deadline realtime -pix_fmt yuv420p -color_range pc " BT709,
     64, 48, 6, 24, false, false},
    {"Mpeg2Bt709", "mpeg2video", "-c:v mpeg2video -q:v 4 -pix_fmt yuv420p " BT709, 64, 48, 12, 24, false, false},
    {"Mpeg2Bt601", "mpeg2video", "-c:v mpeg2video -q:v 4 -pix_fmt yuv420p -colorspace smpte170m", 64, 48, 6, 24,
     false, false},
};

class Interop : public ::testing::TestWithParam<InteropCase> {};

TEST_P(Interop, FramesMatchFfmpegsOwnDecode)
{
    const InteropCase& c = GetParam();
    if (!HaveFfmpeg())
        GTEST_SKIP() << "the ffmpeg tool is not on PATH";
    if (!HaveEncoder(c.pszEncoder))
        GTEST_SKIP() << "ffmpeg has no " << c.pszEncoder << " encoder";
    TempFile file(std::string("interop-") + c.pszName + ".avi");
    std::string strCommand = "ffmpeg -hide_banner -loglevel error -nostdin -y " + Source(c.nWidth, c.nHeight);
    if (c.bAudio)
        strCommand += " -f lavfi -i sine=frequency=440:sample_rate=22050:duration=10 -c:a pcm_s16le";
    strCommand += " -frames:v " + std::to_string(c.nFrames) + " " + c.pszArgs + " '" + file.Path() + "'";
    ASSERT_TRUE(RunCommand(strCommand)) << strCommand;

    const Bytes reference = FfmpegBgr24("-i '" + file.Path() + "'");
    const std::size_t nFrameBytes = std::size_t(c.nWidth) * std::size_t(c.nHeight) * 3;
    ASSERT_EQ(reference.size(), nFrameBytes * std::size_t(c.nFrames)) << "ffmpeg's own decode";

    OpenVideo video(file.CPath());
    ASSERT_EQ(video.hrOpen, 0);
    ASSERT_NE(video.pGetFrame, nullptr);
    ASSERT_EQ(video.fileInfo.dwLength, DWORD(c.nFrames)) << "the audio track must not set the length";

    std::vector<int> order;
    for (int i = 0; i < c.nFrames; ++i)
        order.push_back(i);
    for (int i = c.nFrames - 1; i >= 0; --i)
        order.push_back(i);
    std::mt19937 random(std::uint32_t(c.nFrames));
    for (int i = 0; i < c.nFrames; ++i)
        order.push_back(int(random() % std::uint32_t(c.nFrames)));

    for (int n : order) {
        const BITMAPINFOHEADER* pbi = video.Frame(n);
        ASSERT_NE(pbi, nullptr) << "frame " << n;
        ASSERT_EQ(pbi->biWidth, c.nWidth);
        ASSERT_EQ(pbi->biHeight, c.nHeight);
        ASSERT_EQ(pbi->biBitCount, c.nBitCount);
        ASSERT_TRUE(FrameMatches(TopDownBgr(pbi), reference, nFrameBytes, n, c.bExact));
    }
}

INSTANTIATE_TEST_SUITE_P(Read, Interop, ::testing::ValuesIn(kInteropCases),
                         [](const auto& param) { return std::string(param.param.pszName); });

} // namespace

namespace {

Bytes ReadAll(const std::string& strPath)
{
    std::ifstream in(strPath, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The tool's first key picture among the pictures it decodes from a file, by its count from the first.
int FfmpegFirstKeyPicture(const std::string& strPath)
{
    const std::string strCommand = "ffprobe -v error -select_streams v:0 -show_entries frame=key_frame -of csv=p=0 '" +
                                   strPath + "'";
    int nPicture = 0;
    if (FILE* pPipe = popen(strCommand.c_str(), "r")) {
        char szLine[64];
        while (std::fgets(szLine, sizeof(szLine), pPipe) && szLine[0] != '1')
            ++nPicture;
        pclose(pPipe);
    }
    return nPicture;
}

struct CutCase {
    const char* pszName;
    const char* pszEncoder;
    const char* pszArgs;
};

// A stream copied from between two key frames (as the tool's -ss with -c copy makes it) starts
// with pictures whose references are gone: they are black, and every picture from the first key
// frame on is the tool's own, each at its own place up to the last.
const CutCase kCutCases[] = {
    {"H264", "libx264", "-c:v libx264 -preset veryfast -bf 0 -pix_fmt yuv420p -x264-params keyint=30"},
    {"H264BFrames", "libx264", "-c:v libx264 -preset veryfast -bf 3 -pix_fmt yuv420p -x264-params keyint=30"},
    // Open GOPs: the pictures stored after the first key frame but shown before it are lost too.
    {"Mpeg4BFrames", "mpeg4", "-c:v mpeg4 -vtag XVID -bf 2 -g 30 -q:v 4"},
};

class InteropCut : public ::testing::TestWithParam<CutCase> {};

TEST_P(InteropCut, BlackUntilTheFirstKeyFrameThenTheToolsPictures)
{
    const CutCase& c = GetParam();
    if (!HaveFfmpeg())
        GTEST_SKIP() << "the ffmpeg tool is not on PATH";
    if (!HaveEncoder(c.pszEncoder))
        GTEST_SKIP() << "ffmpeg has no " << c.pszEncoder << " encoder";
    constexpr int kWidth = 64;
    constexpr int kHeight = 48;
    constexpr std::size_t kFrameBytes = std::size_t(kWidth) * kHeight * 3;
    TempFile whole(std::string("cut-whole-") + c.pszName + ".avi");
    TempFile file(std::string("cut-") + c.pszName + ".avi");
    ASSERT_TRUE(RunCommand("ffmpeg -hide_banner -loglevel error -nostdin -y " + Source(kWidth, kHeight) +
                           " -frames:v 60 " + c.pszArgs + " '" + whole.Path() + "'"));
    ASSERT_TRUE(RunCommand("ffmpeg -hide_banner -loglevel error -nostdin -y -i '" + whole.Path() +
                           "' -ss 0.2 -c copy -copyinkf '" + file.Path() + "'"));
    const Bytes reference = FfmpegBgr24("-i '" + file.Path() + "'");
    const int nTheirs = int(reference.size() / kFrameBytes);
    const int nKey = FfmpegFirstKeyPicture(file.Path());
    ASSERT_LT(nKey, nTheirs);

    OpenVideo video(file.CPath());
    ASSERT_NE(video.pGetFrame, nullptr);
    const int nFrames = int(video.fileInfo.dwLength);
    const int nFirstShown = nFrames - (nTheirs - nKey);
    ASSERT_GT(nFirstShown, 0) << "the file must start between key frames";
    std::vector<int> order;
    for (int i = 0; i < nFrames; ++i)
        order.push_back(i);
    for (int i = nFrames - 1; i >= 0; i -= 7)
        order.push_back(i);
    for (int n : order) {
        const BITMAPINFOHEADER* pbi = video.Frame(n);
        ASSERT_NE(pbi, nullptr) << "frame " << n << " of " << nFrames;
        const Bytes ours = TopDownBgr(pbi);
        if (n < nFirstShown) {
            ASSERT_TRUE(ours == Bytes(kFrameBytes, 0)) << "frame " << n << " is not black";
            continue;
        }
        const std::size_t nTheir = std::size_t(nKey + n - nFirstShown);
        const Bytes theirs(reference.begin() + std::ptrdiff_t(nTheir * kFrameBytes),
                           reference.begin() + std::ptrdiff_t((nTheir + 1) * kFrameBytes));
        ASSERT_GE(Psnr(ours, theirs), 40.0) << "frame " << n;
    }
}

// A writer that leaves the key-frame mark off the first frame only: that frame decodes on its own,
// so every frame is the tool's, none black.
TEST(InteropCutMarks, UnmarkedFirstKeyFrameIsShown)
{
    if (!HaveFfmpeg())
        GTEST_SKIP() << "the ffmpeg tool is not on PATH";
    constexpr int kFrames = 20;
    constexpr std::size_t kFrameBytes = std::size_t(64) * 48 * 3;
    TempFile file("unmarked-first-key.avi");
    ASSERT_TRUE(RunCommand("ffmpeg -hide_banner -loglevel error -nostdin -y " + Source(64, 48) + " -frames:v " +
                           std::to_string(kFrames) + " -c:v mpeg4 -bf 0 -g 10 '" + file.Path() + "'"));
    Bytes bytes = ReadAll(file.Path());
    auto itIdx1 = std::search(bytes.begin(), bytes.end(), "idx1", "idx1" + 4);
    ASSERT_NE(itIdx1, bytes.end());
    auto itFirst = std::search(itIdx1, bytes.end(), "00dc", "00dc" + 4);
    ASSERT_NE(itFirst, bytes.end());
    ASSERT_EQ(*(itFirst + 4) & 0x10, 0x10) << "the tool marks its first frame";
    *(itFirst + 4) = 0;
    WriteFile(file.Path(), bytes);
    const Bytes reference = FfmpegBgr24("-i '" + file.Path() + "'");
    ASSERT_EQ(reference.size(), kFrameBytes * kFrames);
    OpenVideo video(file.CPath());
    ASSERT_NE(video.pGetFrame, nullptr);
    for (int n = 0; n < kFrames; ++n) {
        const BITMAPINFOHEADER* pbi = video.Frame(n);
        ASSERT_NE(pbi, nullptr) << "frame " << n;
        ASSERT_TRUE(FrameMatches(TopDownBgr(pbi), reference, kFrameBytes, n, false));
    }
}

INSTANTIATE_TEST_SUITE_P(Read, InteropCut, ::testing::ValuesIn(kCutCases),
                         [](const auto& param) { return std::string(param.param.pszName); });

// MPEG-4 cut between key frames, decoded exactly as the tool decodes it from the first key frame
// on. Under some tags (XVID) FFmpeg's decoder takes Xvid's IDCT when the first picture it can make
// comes before any encoder's name in the stream. A file that starts with pictures of a cut GOP (a
// capture started mid-stream, a cut made by an editor) and carries no codec data gets the
// stream's headers from its first key frame, encoder's name and all, as one cut by the tool
// carries them in its format: no Xvid IDCT. One whose codec data holds the headers without the
// name decodes its first pictures before the name is seen: Xvid's IDCT, also when the first
// sample is only the end of a picture (a capture that started inside one) and the next decodes.
// FFmpeg looks for the headers within 5 seconds of the stream: one whose header gives no rate runs
// at the main header's frame period (here one frame a second), so its key frame 25 frames in is
// past that and the Xvid IDCT stays.
enum class CutCodecData { kNone, kWithoutName, kByTheTool };

struct IdctCutCase {
    const char* pszName;
    const char* pszTag;
    CutCodecData codecData;
    bool bStartsInsideAPicture;
    DWORD nRate;
};

const IdctCutCase kIdctCutCases[] = {
    {"XvidWithoutCodecData", "XVID", CutCodecData::kNone, false, 25},
    {"XvidWithoutCodecDataOrRate", "XVID", CutCodecData::kNone, false, 0},
    {"Fmp4WithoutCodecData", "FMP4", CutCodecData::kNone, false, 25},
    {"XvidCodecDataWithoutEncoderName", "XVID", CutCodecData::kWithoutName, false, 25},
    {"XvidStartingInsideAPicture", "XVID", CutCodecData::kWithoutName, true, 25},
    {"Fmp4StartingInsideAPicture", "FMP4", CutCodecData::kWithoutName, true, 25},
    {"XvidCutByTheTool", "XVID", CutCodecData::kByTheTool, false, 25},
};

// The stream headers at the start of an MPEG-4 key frame, up to its user data (the encoder's
// name) or its first picture.
Bytes HeadersWithoutUserData(const Bytes& keyFrame)
{
    for (std::size_t i = 4; i + 4 <= keyFrame.size(); ++i) {
        const bool bStart = keyFrame[i] == 0 && keyFrame[i + 1] == 0 && keyFrame[i + 2] == 1;
        if (bStart && (keyFrame[i + 3] == 0xB2 || keyFrame[i + 3] == 0xB3 || keyFrame[i + 3] == 0xB6))
            return Bytes(keyFrame.begin(), keyFrame.begin() + std::ptrdiff_t(i));
    }
    return {};
}

class InteropIdctCut : public ::testing::TestWithParam<IdctCutCase> {};

TEST_P(InteropIdctCut, FromTheFirstKeyFrameEveryPictureIsTheTools)
{
    const IdctCutCase& c = GetParam();
    if (!HaveFfmpeg())
        GTEST_SKIP() << "the ffmpeg tool is not on PATH";
    constexpr int kPictures = 60;
    constexpr int kGop = 30;
    constexpr int kCut = 5;
    constexpr std::size_t kFrameBytes = std::size_t(64) * 48 * 3;
    const std::string strArgs = " -frames:v " + std::to_string(kPictures) + " -c:v mpeg4 -bf 0 -g " +
                                std::to_string(kGop) + " -q:v 4 ";
    TempFile file(std::string("idct-cut-") + c.pszName + ".avi");
    if (c.codecData == CutCodecData::kByTheTool) {
        TempFile whole(std::string("idct-whole-") + c.pszName + ".avi");
        ASSERT_TRUE(RunCommand("ffmpeg -hide_banner -loglevel error -nostdin -y " + Source(64, 48) + strArgs +
                               "-vtag " + c.pszTag + " '" + whole.Path() + "'"));
        ASSERT_TRUE(RunCommand("ffmpeg -hide_banner -loglevel error -nostdin -y -i '" + whole.Path() +
                               "' -ss 0.2 -c copy -copyinkf '" + file.Path() + "'"));
    } else {
        TempFile pattern(std::string("idct-") + c.pszName + "-%d.m4v");
        ASSERT_TRUE(RunCommand("ffmpeg -hide_banner -loglevel error -nostdin -y " + Source(64, 48) + strArgs +
                               "-f image2 -start_number 0 '" + pattern.Path() + "'"));
        AviDescription desc;
        const DWORD nTag = MAKEFOURCC(c.pszTag[0], c.pszTag[1], c.pszTag[2], c.pszTag[3]);
        desc.bih = RgbHeader(64, 48, 24, nTag);
        desc.fccHandler = nTag;
        desc.nRate = c.nRate;
        std::vector<std::unique_ptr<TempFile>> packets;
        for (int i = 0; i < kPictures; ++i) {
            char szName[64];
            std::snprintf(szName, sizeof(szName), "idct-%s-%d.m4v", c.pszName, i);
            packets.push_back(std::make_unique<TempFile>(szName));
            if (i < kCut)
                continue;
            desc.frames.push_back(ReadAll(packets.back()->Path()));
            ASSERT_FALSE(desc.frames.back().empty()) << "picture " << i;
            desc.keys.push_back(i % kGop == 0);
            if (i % kGop == 0 && c.codecData == CutCodecData::kWithoutName && desc.codecData.empty())
                desc.codecData = HeadersWithoutUserData(desc.frames.back());
        }
        ASSERT_TRUE(c.codecData != CutCodecData::kWithoutName || !desc.codecData.empty());
        if (c.bStartsInsideAPicture)
            desc.frames.front().erase(desc.frames.front().begin(),
                                      desc.frames.front().begin() + std::ptrdiff_t(desc.frames.front().size() / 2));
        WriteFile(file.Path(), BuildAvi(desc));
    }
    const Bytes reference = FfmpegBgr24("-i '" + file.Path() + "'");
    const int nTheirs = int(reference.size() / kFrameBytes);
    const int nKey = FfmpegFirstKeyPicture(file.Path());
    ASSERT_LT(nKey, nTheirs);

    OpenVideo video(file.CPath());
    ASSERT_NE(video.pGetFrame, nullptr);
    const int nFrames = int(video.fileInfo.dwLength);
    const int nFirstShown = nFrames - (nTheirs - nKey);
    ASSERT_GT(nFirstShown, 0) << "the file must start between key frames";
    for (int n : {nFirstShown, nFirstShown + 1, nFrames - 1, nFirstShown + 7, nFirstShown + 2}) {
        const BITMAPINFOHEADER* pbi = video.Frame(n);
        ASSERT_NE(pbi, nullptr) << "frame " << n;
        const std::size_t nTheir = std::size_t(nKey + n - nFirstShown);
        const Bytes theirs(reference.begin() + std::ptrdiff_t(nTheir * kFrameBytes),
                           reference.begin() + std::ptrdiff_t((nTheir + 1) * kFrameBytes));
        const Bytes ours = TopDownBgr(pbi);
        ASSERT_TRUE(ours == theirs) << "frame " << n << " differs, PSNR " << Psnr(ours, theirs);
    }
}

INSTANTIATE_TEST_SUITE_P(Read, InteropIdctCut, ::testing::ValuesIn(kIdctCutCases),
                         [](const auto& param) { return std::string(param.param.pszName); });

} // namespace

namespace {

bool HaveGstreamer()
{
    static const bool s_bHave = RunCommand("gst-inspect-1.0 avimux >/dev/null 2>&1") &&
                                RunCommand("gst-inspect-1.0 avidemux >/dev/null 2>&1") &&
                                RunCommand("gst-inspect-1.0 videotestsrc >/dev/null 2>&1");
    return s_bHave;
}

// What GStreamer writes, we read: raw video that its AVI writer stores at an odd width, every row
// padded to 4 bytes while the format's image size says the rows are packed; the sample's size says
// which. Compared with FFmpeg's decode where FFmpeg's raw decoder reads the padding too, and with
// GStreamer's own decode where it does not (4:2:0, whose chroma GStreamer also places below an
// even number of luma rows).
struct GstRawCase {
    const char* pszName;
    const char* pszFormat;  // GStreamer's name of the layout
    bool bAgainstFfmpeg;  // exactly; else within 40 dB of GStreamer's own conversion
};

const GstRawCase kGstRawCases[] = {
    {"Y800", "GRAY8", true},
    {"I420", "I420", false},
    {"Yuy2", "YUY2", true},
    {"Uyvy", "UYVY", true},
    {"Bgr", "BGR", true},
};

class InteropGstreamerRaw : public ::testing::TestWithParam<GstRawCase> {};

TEST_P(InteropGstreamerRaw, PaddedRowsAreReadAsTheirWriterLaidThemOut)
{
    const GstRawCase& c = GetParam();
    if (!HaveFfmpeg() || !HaveGstreamer())
        GTEST_SKIP() << "the ffmpeg tool or GStreamer's tools with its AVI writer are not installed";
    constexpr int kWidth = 161;
    constexpr int kHeight = 97;
    constexpr int kFrames = 4;
    constexpr std::size_t kFrameBytes = std::size_t(kWidth) * kHeight * 3;
    TempFile file(std::string("gst-") + c.pszName + ".avi");
    ASSERT_TRUE(RunCommand("gst-launch-1.0 -q videotestsrc num-buffers=" + std::to_string(kFrames) +
                           " pattern=ball ! video/x-raw,format=" + c.pszFormat + ",width=" + std::to_string(kWidth) +
                           ",height=" + std::to_string(kHeight) + ",framerate=25/1 ! avimux ! filesink location='" +
                           file.Path() + "'"));
    Bytes reference;
    if (c.bAgainstFfmpeg) {
        reference = FfmpegBgr24("-i '" + file.Path() + "'");
    } else {
        // GStreamer's BGRx rows of this width need no padding; the fourth byte of each pixel goes.
        TempFile bgrx(std::string("gst-") + c.pszName + ".bgrx");
        ASSERT_TRUE(RunCommand("gst-launch-1.0 -q filesrc location='" + file.Path() +
                               "' ! avidemux ! videoconvert ! video/x-raw,format=BGRx ! filesink location='" +
                               bgrx.Path() + "'"));
        const Bytes pixels = ReadAll(bgrx.Path());
        for (std::size_t i = 0; i + 4 <= pixels.size(); i += 4)
            reference.insert(reference.end(), pixels.begin() + std::ptrdiff_t(i), pixels.begin() + std::ptrdiff_t(i + 3));
    }
    ASSERT_EQ(reference.size(), kFrameBytes * kFrames) << "the reference decode";

    OpenVideo video(file.CPath());
    ASSERT_NE(video.pGetFrame, nullptr);
    ASSERT_EQ(video.fileInfo.dwLength, DWORD(kFrames));
    for (int n : {0, 1, 2, 3, 0}) {
        const BITMAPINFOHEADER* pbi = video.Frame(n);
        ASSERT_NE(pbi, nullptr) << "frame " << n;
        ASSERT_TRUE(FrameMatches(TopDownBgr(pbi), reference, kFrameBytes, n, c.bAgainstFfmpeg));
    }
}

INSTANTIATE_TEST_SUITE_P(Read, InteropGstreamerRaw, ::testing::ValuesIn(kGstRawCases),
                         [](const auto& param) { return std::string(param.param.pszName); });

// A gray sample with room for rows padded to 4 bytes and more after them: FFmpeg's raw decoder
// reads such 8-bit gray (and 24-bit and 15/16-bit RGB) as padded rows, and so do we.
TEST(InteropRawPadding, GraySampleWithRoomToSpareHasPaddedRows)
{
    if (!HaveFfmpeg())
        GTEST_SKIP() << "the ffmpeg tool is not on PATH";
    constexpr int kWidth = 161;
    constexpr int kHeight = 97;
    constexpr std::size_t kStride = 164;
    constexpr std::size_t kSpare = 12;
    AviDescription desc;
    desc.bih = RgbHeader(kWidth, kHeight, 8, MAKEFOURCC('Y', '8', '0', '0'));
    desc.bih.biSizeImage = DWORD(kWidth * kHeight);
    desc.fccHandler = MAKEFOURCC('Y', '8', '0', '0');
    std::mt19937 random(7);
    for (int n = 0; n < 3; ++n) {
        Bytes sample(kStride * kHeight + kSpare);
        for (std::uint8_t& b : sample)
            b = std::uint8_t(random());
        desc.frames.push_back(sample);
    }
    TempFile file("raw-padding-spare.avi", BuildAvi(desc));
    const Bytes reference = FfmpegBgr24("-i '" + file.Path() + "'");
    constexpr std::size_t kFrameBytes = std::size_t(kWidth) * kHeight * 3;
    ASSERT_EQ(reference.size(), 3 * kFrameBytes);
    OpenVideo video(file.CPath());
    ASSERT_NE(video.pGetFrame, nullptr);
    for (int n : {0, 1, 2}) {
        const BITMAPINFOHEADER* pbi = video.Frame(n);
        ASSERT_NE(pbi, nullptr) << "frame " << n;
        ASSERT_TRUE(FrameMatches(TopDownBgr(pbi), reference, kFrameBytes, n, true));
    }
}

} // namespace

namespace {

// DV type 1, as camcorder capture tools write it: one 'iavs' stream of whole DV frames whose
// format record describes the DV stream, not a picture (here a DV file of the tool's, so
// retagged, its picture size in the format record zeroed and its chunks named '00__').
struct DvCase {
    const char* pszName;
    const char* pszArgs;
    int nHeight;
};

const DvCase kDvCases[] = {
    {"Pal", "-pix_fmt yuv420p -s 720x576 -r 25", 576},
    {"Ntsc", "-pix_fmt yuv411p -s 720x480 -r 30000/1001", 480},
};

class InteropDvType1 : public ::testing::TestWithParam<DvCase> {};

TEST_P(InteropDvType1, FramesAreReadAsDvVideo)
{
    const DvCase& c = GetParam();
    if (!HaveFfmpeg())
        GTEST_SKIP() << "the ffmpeg tool is not on PATH";
    if (!HaveEncoder("dvvideo"))
        GTEST_SKIP() << "ffmpeg has no dvvideo encoder";
    constexpr int kFrames = 3;
    TempFile file(std::string("dv1-") + c.pszName + ".avi");
    ASSERT_TRUE(RunCommand("ffmpeg -hide_banner -loglevel error -nostdin -y " + Source(720, c.nHeight) + " -frames:v " +
                           std::to_string(kFrames) + " -an -c:v dvvideo " + c.pszArgs + " '" +
                           file.Path() + "'"));
    Bytes bytes = ReadAll(file.Path());
    auto itStrh = std::search(bytes.begin(), bytes.end(), "strh", "strh" + 4);
    auto itStrf = std::search(bytes.begin(), bytes.end(), "strf", "strf" + 4);
    ASSERT_NE(itStrh, bytes.end());
    ASSERT_NE(itStrf, bytes.end());
    std::memcpy(&*(itStrh + 8), "iavs", 4);
    std::memset(&*(itStrf + 12), 0, 8);
    for (auto it = bytes.begin(); (it = std::search(it, bytes.end(), "00dc", "00dc" + 4)) != bytes.end();)
        std::memcpy(&*it, "00__", 4);
    WriteFile(file.Path(), bytes);

    const std::size_t nFrameBytes = std::size_t(720) * std::size_t(c.nHeight) * 3;
    const Bytes reference = FfmpegBgr24("-i '" + file.Path() + "'");
    ASSERT_EQ(reference.size(), nFrameBytes * kFrames) << "the tool's own decode";
    OpenVideo video(file.CPath());
    ASSERT_NE(video.pGetFrame, nullptr);
    ASSERT_EQ(video.fileInfo.dwLength, DWORD(kFrames));
    for (int n : {0, 1, 2, 0}) {
        const BITMAPINFOHEADER* pbi = video.Frame(n);
        ASSERT_NE(pbi, nullptr) << "frame " << n;
        ASSERT_EQ(pbi->biWidth, 720);
        ASSERT_EQ(pbi->biHeight, c.nHeight);
        ASSERT_TRUE(FrameMatches(TopDownBgr(pbi), reference, nFrameBytes, n, false));
    }
}

INSTANTIATE_TEST_SUITE_P(Read, InteropDvType1, ::testing::ValuesIn(kDvCases),
                         [](const auto& param) { return std::string(param.param.pszName); });

} // namespace

namespace {

// A compressed stream whose format gives another size than its pictures have: every frame comes
// at the format's size, so that all frames of a video have one size.
TEST(InteropSizes, FramesComeAtTheSizeTheFormatGives)
{
    if (!HaveFfmpeg())
        GTEST_SKIP() << "the ffmpeg tool is not on PATH";
    TempFile file("interop-resized.avi");
    ASSERT_TRUE(RunCommand("ffmpeg -hide_banner -loglevel error -nostdin -y " + Source(64, 48) +
                           " -frames:v 3 -c:v mjpeg '" + file.Path() + "'"));
    std::ifstream in(file.Path(), std::ios::binary);
    Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const char aStrf[] = {'s', 't', 'r', 'f'};
    auto it = std::search(bytes.begin(), bytes.end(), std::begin(aStrf), std::end(aStrf));
    ASSERT_NE(it, bytes.end());
    const LONG aSize[2] = {32, 20};
    std::memcpy(&*(it + 12), aSize, sizeof(aSize));
    WriteFile(file.Path(), bytes);
    OpenVideo video(file.CPath());
    for (LONG n : {0, 1, 2}) {
        const BITMAPINFOHEADER* pbi = video.Frame(n);
        ASSERT_NE(pbi, nullptr);
        EXPECT_EQ(pbi->biWidth, 32);
        EXPECT_EQ(pbi->biHeight, 20);
        EXPECT_EQ(pbi->biBitCount, 24);
    }
}

} // namespace

namespace {

// The read-ahead behind sequential requests must hand out exactly what single requests give,
// whatever mix of runs and jumps the caller makes.
TEST(InteropReadAhead, GivesWhatSingleRequestsGive)
{
    if (!HaveFfmpeg())
        GTEST_SKIP() << "the ffmpeg tool is not on PATH";
    struct Case {
        const char* pszName;
        const char* pszArgs;
    };
    const std::vector<int> order = {0, 0, 1, 2, 3, 4, 5, 9, 10, 11, 12, 13, 2, 3, 4, 19, 18, 17, 16, 17, 18, 19, 0, 1};
    for (const Case& c : {Case{"raw", "-c:v rawvideo -pix_fmt bgr24"}, Case{"mjpeg", "-c:v mjpeg"},
                          Case{"mpeg4", "-c:v mpeg4 -bf 2 -g 6"}, Case{"yuv", "-c:v rawvideo -pix_fmt yuv420p"}}) {
        SCOPED_TRACE(c.pszName);
        TempFile file(std::string("readahead-") + c.pszName + ".avi");
        ASSERT_TRUE(RunCommand("ffmpeg -hide_banner -loglevel error -nostdin -y " + Source(48, 32) +
                               " -frames:v 20 " + std::string(c.pszArgs) + " '" + file.Path() + "'"));
        std::vector<Bytes> single;
        {
            avifile::SetDecodeThreads(1);  // no read-ahead: every frame made on request
            OpenVideo video(file.CPath());
            avifile::SetDecodeThreads(0);
            ASSERT_NE(video.pGetFrame, nullptr);
            for (int n = 0; n < 20; ++n) {
                const BITMAPINFOHEADER* pbi = video.Frame(n);
                ASSERT_NE(pbi, nullptr);
                single.push_back(TopDownBgr(pbi));
            }
        }
        OpenVideo video(file.CPath());
        for (int n : order) {
            const BITMAPINFOHEADER* pbi = video.Frame(n);
            ASSERT_NE(pbi, nullptr) << "frame " << n;
            ASSERT_TRUE(TopDownBgr(pbi) == single[std::size_t(n)]) << "frame " << n;
        }
    }
}

} // namespace

namespace {

// Dropped frames in a compressed stream show the picture before them, in order and at random.
TEST(InteropDropped, CompressedDroppedFramesRepeatThePictureBefore)
{
    if (!HaveFfmpeg())
        GTEST_SKIP() << "the ffmpeg tool is not on PATH";
    TempFile pattern("dropped-%d.jpg");
    ASSERT_TRUE(RunCommand("ffmpeg -hide_banner -loglevel error -nostdin -y " + Source(32, 16) +
                           " -frames:v 4 -start_number 0 '" + pattern.Path() + "'"));
    AviDescription desc;
    desc.bih = RgbHeader(32, 16, 24, MAKEFOURCC('M', 'J', 'P', 'G'));
    std::vector<std::unique_ptr<TempFile>> jpegs;
    for (int i = 0; i < 4; ++i) {
        char szName[32];
        std::snprintf(szName, sizeof(szName), "dropped-%d.jpg", i);
        jpegs.push_back(std::make_unique<TempFile>(szName));
        desc.frames.push_back(ReadAll(jpegs.back()->Path()));
        ASSERT_FALSE(desc.frames.back().empty());
    }
    // Stored: 0, 1, (dropped), (dropped), 2, 3; shown: 0, 1, 1, 1, 2, 3.
    desc.frames.insert(desc.frames.begin() + 2, 2, Bytes());
    TempFile file("dropped.avi", BuildAvi(desc));
    std::vector<Bytes> shown;
    {
        OpenVideo video(file.CPath());
        ASSERT_EQ(video.fileInfo.dwLength, 6u);
        for (int n = 0; n < 6; ++n) {
            ASSERT_NE(video.Frame(n), nullptr) << "frame " << n;
            shown.push_back(TopDownBgr(video.Frame(n)));
        }
    }
    EXPECT_TRUE(shown[2] == shown[1]);
    EXPECT_TRUE(shown[3] == shown[1]);
    EXPECT_FALSE(shown[4] == shown[1]);
    OpenVideo video(file.CPath());
    for (int n : {3, 0, 2, 5, 1, 4, 3}) {
        ASSERT_NE(video.Frame(n), nullptr) << "frame " << n;
        EXPECT_TRUE(TopDownBgr(video.Frame(n)) == shown[std::size_t(n)]) << "frame " << n;
    }
}

// The same in a codec whose pictures depend on each other, read in order with the codec's own
// threads: black before the first stored picture, the picture before again after it, and what
// single requests on one thread give.
TEST(InteropDropped, DependentCodecDroppedFramesInOrder)
{
    if (!HaveFfmpeg())
        GTEST_SKIP() << "the ffmpeg tool is not on PATH";
    constexpr int kPictures = 6;
    TempFile pattern("dependent-%d.m4v");
    ASSERT_TRUE(RunCommand("ffmpeg -hide_banner -loglevel error -nostdin -y " + Source(32, 16) + " -frames:v " +
                           std::to_string(kPictures) + " -c:v mpeg4 -bf 0 -g 100 -f image2 -start_number 0 '" +
                           pattern.Path() + "'"));
    AviDescription desc;
    desc.bih = RgbHeader(32, 16, 24, MAKEFOURCC('F', 'M', 'P', '4'));
    std::vector<std::unique_ptr<TempFile>> packets;
    for (int i = 0; i < kPictures; ++i) {
        char szName[32];
        std::snprintf(szName, sizeof(szName), "dependent-%d.m4v", i);
        packets.push_back(std::make_unique<TempFile>(szName));
        desc.frames.push_back(ReadAll(packets.back()->Path()));
        ASSERT_FALSE(desc.frames.back().empty());
        desc.keys.push_back(i == 0);
    }
    // Stored: three dropped, 0, 1, 2, (dropped), 3, 4, 5.
    desc.frames.insert(desc.frames.begin() + 3, Bytes());
    desc.keys.insert(desc.keys.begin() + 3, false);
    desc.frames.insert(desc.frames.begin(), 3, Bytes());
    desc.keys.insert(desc.keys.begin(), 3, false);
    constexpr int kFrames = kPictures + 4;
    TempFile file("dependent.avi", BuildAvi(desc));
    std::vector<Bytes> single;
    {
        avifile::SetDecodeThreads(1);  // no read-ahead: every frame made on request
        OpenVideo video(file.CPath());
        avifile::SetDecodeThreads(0);
        ASSERT_NE(video.pGetFrame, nullptr);
        for (int n = 0; n < kFrames; ++n) {
            ASSERT_NE(video.Frame(n), nullptr) << "frame " << n;
            single.push_back(TopDownBgr(video.Frame(n)));
        }
    }
    EXPECT_TRUE(single[0] == Bytes(32 * 16 * 3, 0));
    EXPECT_TRUE(single[2] == single[0]);
    EXPECT_FALSE(single[3] == single[0]);
    EXPECT_TRUE(single[6] == single[5]);
    EXPECT_FALSE(single[7] == single[5]);
    OpenVideo video(file.CPath());
    for (int n : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 1, 2, 3, 4}) {
        ASSERT_NE(video.Frame(n), nullptr) << "frame " << n;
        EXPECT_TRUE(TopDownBgr(video.Frame(n)) == single[std::size_t(n)]) << "frame " << n;
    }
}

} // namespace

namespace {

// Every tag that names a codec opens: a file the tool makes is retagged (the stream header's
// handler and the format's compression) and must decode as the tool decodes it under that tag
// (some decoders read a tag's frames their own way).
TEST(InteropTags, EveryTagOfACodecDecodesTheSame)
{
    if (!HaveFfmpeg())
        GTEST_SKIP() << "the ffmpeg tool is not on PATH";
    struct Case {
        const char* pszEncoder;
        const char* pszArgs;
        std::vector<const char*> tags;
    };
    const Case cases[] = {
        // (CJPG is MJPEG too, but its decoder reads its frames another way than these are written.)
        {"mjpeg", "-c:v mjpeg",
         {"JPEG", "jpeg", "MJPA", "mjpa", "ACDV", "MVJP", "IJLV", "AVI1", "AVDJ", "dmb1", "mjpg"}},
        {"mpeg4", "-c:v mpeg4", {"EM4A", "EPHV", "SN40", "SIPP", "DreX", "M4T3", "FFDS", "xvid", "DX50"}},
        {"libx264", "-c:v libx264 -preset veryfast -pix_fmt yuv420p", {"ai55", "avc1", "X264", "h264"}},
        {"flv", "-c:v flv", {"FLV1", "flv1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszEncoder);
        if (!HaveEncoder(c.pszEncoder))
            continue;
        TempFile file(std::string("tags-") + c.pszEncoder + ".avi");
        ASSERT_TRUE(RunCommand("ffmpeg -hide_banner -loglevel error -nostdin -y " + Source(32, 16) + " -frames:v 4 " +
                               c.pszArgs + " '" + file.Path() + "'"));
        const Bytes original = ReadAll(file.Path());
        auto itStrh = std::search(original.begin(), original.end(), "strh", "strh" + 4);
        auto itStrf = std::search(original.begin(), original.end(), "strf", "strf" + 4);
        ASSERT_NE(itStrh, original.end());
        ASSERT_NE(itStrf, original.end());
        const std::size_t nHandlerAt = std::size_t(itStrh - original.begin()) + 12;
        const std::size_t nCompressionAt = std::size_t(itStrf - original.begin()) + 24;
        constexpr std::size_t kFrameBytes = 32 * 16 * 3;
        for (const char* pszTag : c.tags) {
            SCOPED_TRACE(pszTag);
            Bytes retagged = original;
            std::memcpy(&retagged[nHandlerAt], pszTag, 4);
            std::memcpy(&retagged[nCompressionAt], pszTag, 4);
            WriteFile(file.Path(), retagged);
            const Bytes reference = FfmpegBgr24("-i '" + file.Path() + "'");
            ASSERT_EQ(reference.size(), 4 * kFrameBytes) << "the tool's own decode";
            OpenVideo video(file.CPath());
            ASSERT_NE(video.pGetFrame, nullptr);
            for (std::size_t n = 0; n < 4; ++n) {
                ASSERT_NE(video.Frame(LONG(n)), nullptr) << "frame " << n;
                const Bytes theirs(reference.begin() + std::ptrdiff_t(n * kFrameBytes),
                                   reference.begin() + std::ptrdiff_t((n + 1) * kFrameBytes));
                EXPECT_GE(Psnr(TopDownBgr(video.Frame(LONG(n))), theirs), 40.0) << "frame " << n;
            }
        }
    }
}

} // namespace

namespace {

// Frames of one read, as delivered: the bytes of each, or nothing for a frame not delivered.
std::vector<std::optional<Bytes>> ReadAllFrames(const std::string& strPath, int nThreads)
{
    avifile::SetDecodeThreads(nThreads);
    OpenVideo video(strPath.c_str());
    avifile::SetDecodeThreads(0);
    std::vector<std::optional<Bytes>> frames;
    for (LONG n = 0; video.pGetFrame && n < LONG(video.fileInfo.dwLength); ++n) {
        const BITMAPINFOHEADER* pbi = video.Frame(n);
        frames.push_back(pbi ? std::optional<Bytes>(PixelsOf(pbi)) : std::nullopt);
    }
    return frames;
}

// A damaged frame decodes the same way on every read, whether one decoder makes every frame in
// order or several make them side by side in whatever order their timing gives: the parts a
// decoder could not fill are black, not what its last frame left there.
TEST(InteropDamaged, DamagedFramesDecodeTheSameOnEveryRead)
{
    if (!HaveFfmpeg())
        GTEST_SKIP() << "the ffmpeg tool is not on PATH";
    constexpr int kDamagedFrames = 24;
    TempFile file("damaged.avi");
    ASSERT_TRUE(RunCommand("ffmpeg -hide_banner -loglevel error -nostdin -y " + Source(96, 64) + " -frames:v " +
                           std::to_string(kDamagedFrames) + " -c:v mjpeg -q:v 3 '" + file.Path() + "'"));
    Bytes bytes = ReadAll(file.Path());
    // The frames' chunks, in file order; bytes flipped in the coded data of several of them.
    // (Chunks are followed one by one from the first frame's; headers and indexes name "00dc" too.)
    std::vector<std::size_t> chunks;
    const Bytes movi = {'m', 'o', 'v', 'i'};
    std::size_t at = std::size_t(std::search(bytes.begin(), bytes.end(), movi.begin(), movi.end()) - bytes.begin()) + 4;
    while (at + 8 <= bytes.size() && chunks.size() < std::size_t(kDamagedFrames)) {
        std::uint32_t nSize = 0;
        std::memcpy(&nSize, &bytes[at + 4], 4);
        if (std::memcmp(&bytes[at], "00dc", 4) == 0)
            chunks.push_back(at);
        at += 8 + nSize + (nSize & 1);
    }
    ASSERT_EQ(chunks.size(), std::size_t(kDamagedFrames));
    for (int n : {3, 8, 9, 15, 22}) {
        std::uint32_t nSize = 0;
        std::memcpy(&nSize, &bytes[chunks[std::size_t(n)] + 4], 4);
        const std::size_t nData = chunks[std::size_t(n)] + 8;
        // A marker in the middle of the coded picture ends its scan there.
        bytes[nData + nSize / 2] = 0xFF;
        bytes[nData + nSize / 2 + 1] = 0xD9;
    }
    WriteFile(file.Path(), bytes);

    const std::vector<std::optional<Bytes>> inOrder = ReadAllFrames(file.Path(), 1);
    ASSERT_EQ(inOrder.size(), std::size_t(kDamagedFrames));
    for (int nRun = 0; nRun < 6; ++nRun) {
        SCOPED_TRACE(nRun);
        const std::vector<std::optional<Bytes>> frames = ReadAllFrames(file.Path(), nRun % 2 ? 0 : 1);
        ASSERT_EQ(frames.size(), inOrder.size());
        for (std::size_t n = 0; n < frames.size(); ++n)
            EXPECT_TRUE(frames[n] == inOrder[n]) << "frame " << n;
    }
}

} // namespace
