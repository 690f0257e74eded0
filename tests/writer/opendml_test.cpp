// A file past 1 GiB: the first RIFF stops before 1 GiB with its idx1, AVIX RIFFs follow with
// their standard indexes, the super index and dmlh describe the whole, and FFmpeg reads every
// frame back. The file is made here, at full size, and removed afterwards.
#include <sys/statvfs.h>

#include <cstring>
#include <gtest/gtest.h>

#include "platform/avifile/vfw.h"
#include "tests/writer/rawavi.h"
#include "tests/writer/writer_support.h"

using namespace writertest;

namespace {

constexpr DWORD kWidth = 1920;
constexpr DWORD kHeight = 1080;
constexpr DWORD kFrameBytes = kWidth * 3 * kHeight;
// Enough frames of full HD to pass 1 GiB and fill part of a second RIFF.
constexpr int kFrames = 190;
constexpr std::uint64_t kGiB = std::uint64_t(1) << 30;
// The file, plus room for the file system's own needs.
constexpr std::uint64_t kSpaceNeeded = std::uint64_t(kFrames) * kFrameBytes + kGiB / 2;

// Frame i: one pattern with the frame number at both ends, so that order and completeness show.
void StampFrame(CDib& dib, std::uint32_t nFrame)
{
    std::memcpy(dib.GetBits(), &nFrame, sizeof(nFrame));
    std::memcpy(dib.GetBits() + kFrameBytes - sizeof(nFrame), &nFrame, sizeof(nFrame));
}

bool WriteLargeFile(const std::string& strFile, CDib& frame)
{
    return writertest::WriteRawAvi(strFile, frame, kFrames,
                                   [](CDib& dib, int i) { StampFrame(dib, std::uint32_t(i)); });
}

// The file is written once for the suite: it takes seconds and over a GiB of disk.
class OpenDml : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_pDir = new TempDir;
        struct statvfs fs;
        if (::statvfs(s_pDir->Path().c_str(), &fs) != 0 || std::uint64_t(fs.f_bavail) * fs.f_frsize < kSpaceNeeded) {
            s_strSkip = "not enough free space for a file past 1 GiB in " + s_pDir->Path();
            return;
        }
        s_pFrame = new CDib(MakeFrame(kWidth, kHeight, 7));
        s_strFile = s_pDir->File("large.avi");
        s_bWritten = !s_pFrame->IsEmpty() && WriteLargeFile(s_strFile, *s_pFrame);
    }
    static void TearDownTestSuite()
    {
        delete s_pFrame;
        delete s_pDir;
        s_pFrame = nullptr;
        s_pDir = nullptr;
    }
    void SetUp() override
    {
        if (!s_strSkip.empty())
            GTEST_SKIP() << s_strSkip;
        ASSERT_TRUE(s_bWritten);
    }

    static inline TempDir* s_pDir = nullptr;
    static inline CDib* s_pFrame = nullptr;
    static inline std::string s_strFile;
    static inline std::string s_strSkip;
    static inline bool s_bWritten = false;
};

TEST_F(OpenDml, LayoutSplitsIntoRiffsBelowOneGibWithEveryIndex)
{
    std::string strError;
    const auto dump = DumpAvi(s_strFile, &strError);
    ASSERT_TRUE(dump) << strError;
    EXPECT_GT(dump->nFileSize, kGiB);
    ASSERT_GE(dump->riffs.size(), 2u);
    for (const AviDump::Riff& riff : dump->riffs)
        EXPECT_LE(riff.nSize, kGiB);
    ASSERT_EQ(dump->samples.size(), std::size_t(kFrames));

    // idx1 and avih cover the first RIFF, as a reader without OpenDML sees it.
    std::size_t nFirst = 0;
    while (nFirst < dump->samples.size() && dump->samples[nFirst].nRiff == 0)
        ++nFirst;
    EXPECT_EQ(dump->idx1.size(), nFirst);
    EXPECT_EQ(AviDump::Dword(dump->avih, 16), nFirst);
    for (std::size_t i = 0; i < dump->idx1.size(); ++i)
        ASSERT_EQ(dump->idx1[i].nOffset, dump->samples[i].nPos - dump->nFirstMoviPos) << i;

    // The whole length is in strh and dmlh.
    EXPECT_EQ(AviDump::Dword(dump->strh, 32), DWORD(kFrames));
    EXPECT_EQ(dump->strOdmlId, "LIST");
    EXPECT_EQ(dump->dmlhTotalFrames, std::optional<std::uint32_t>(kFrames));

    // One standard index per RIFF, listed by the super index, pointing at every sample's data.
    ASSERT_TRUE(dump->bHasIndx);
    ASSERT_EQ(dump->superIndex.size(), dump->riffs.size());
    ASSERT_EQ(dump->stdIndexes.size(), dump->riffs.size());
    std::size_t nSample = 0;
    for (std::size_t r = 0; r < dump->stdIndexes.size(); ++r) {
        SCOPED_TRACE(r);
        const AviDump::StdIndex& ix = dump->stdIndexes[r];
        EXPECT_EQ(dump->superIndex[r].nOffset, ix.nPos);
        EXPECT_EQ(dump->superIndex[r].nSize, ix.nChunkSize + 8);
        EXPECT_EQ(dump->superIndex[r].nDuration, ix.entries.size());
        for (const auto& [nOffset, nSize] : ix.entries) {
            ASSERT_LT(nSample, dump->samples.size());
            EXPECT_EQ(ix.nBase + nOffset, dump->samples[nSample].nPos + 8);
            EXPECT_EQ(nSize, kFrameBytes) << "a key frame of the frame's size";
            EXPECT_EQ(dump->samples[nSample].nRiff, r);
            ++nSample;
        }
    }
    EXPECT_EQ(nSample, std::size_t(kFrames));
}

TEST_F(OpenDml, FfmpegReadsEveryFrameInOrder)
{
    if (!HaveProgram("ffmpeg") || !HaveProgram("ffprobe"))
        GTEST_SKIP() << "ffmpeg and ffprobe are not installed";
    const ProcessResult probe = RunProcess(
        {"ffprobe", "-v", "error", "-show_entries", "stream=codec_name,pix_fmt,r_frame_rate,nb_frames", "-of", "csv=p=0",
         s_strFile});
    EXPECT_EQ(probe.strOut, "rawvideo,bgr24,15/1," + std::to_string(kFrames) + "\n");
    EXPECT_TRUE(probe.strErr.empty()) << probe.strErr;

    ProcessStream decode({"ffmpeg", "-v", "error", "-i", s_strFile, "-f", "rawvideo", "-pix_fmt", "bgr24", "-"});
    std::vector<std::uint8_t> decoded(kFrameBytes);
    int nFrames = 0;
    while (decode.ReadExactly(decoded.data(), decoded.size())) {
        StampFrame(*s_pFrame, std::uint32_t(nFrames));
        ASSERT_TRUE(decoded == TopDownPixels(*s_pFrame)) << "frame " << nFrames;
        ++nFrames;
    }
    EXPECT_EQ(decode.Wait(), 0);
    EXPECT_EQ(nFrames, kFrames);
}

// Our own reader, frame by frame through the decoder (the whole file would not need to fit in
// memory at once): the length it reports and every frame's bytes.
TEST_F(OpenDml, OurReaderReadsEveryFrameInOrder)
{
    AVIFileInit();
    PAVIFILE pFile = nullptr;
    PAVISTREAM pStream = nullptr;
    ASSERT_EQ(AVIFileOpenA(&pFile, s_strFile.c_str(), OF_READ, nullptr), AVIERR_OK);
    AVIFILEINFOA info{};
    EXPECT_EQ(AVIFileInfoA(pFile, &info, sizeof(info)), AVIERR_OK);
    EXPECT_EQ(info.dwLength, DWORD(kFrames));
    ASSERT_EQ(AVIFileGetStream(pFile, &pStream, streamtypeVIDEO, 0), AVIERR_OK);
    PGETFRAME pGetFrame = AVIStreamGetFrameOpen(pStream, nullptr);
    ASSERT_TRUE(pGetFrame);
    for (int i = 0; i < kFrames; ++i) {
        const auto* pbi = static_cast<const BITMAPINFOHEADER*>(AVIStreamGetFrame(pGetFrame, i));
        ASSERT_TRUE(pbi) << "frame " << i;
        ASSERT_EQ(pbi->biWidth, LONG(kWidth));
        ASSERT_EQ(pbi->biHeight, LONG(kHeight));
        ASSERT_EQ(pbi->biBitCount, 24);
        const BYTE* pBits = reinterpret_cast<const BYTE*>(pbi) + pbi->biSize + 4 * pbi->biClrUsed;
        StampFrame(*s_pFrame, std::uint32_t(i));
        ASSERT_EQ(std::memcmp(pBits, s_pFrame->GetBits(), kFrameBytes), 0) << "frame " << i;
    }
    AVIStreamGetFrameClose(pGetFrame);
    AVIStreamRelease(pStream);
    AVIFileRelease(pFile);
    AVIFileExit();
}

} // namespace
