// mendo-batch over ranges of one video, then --join: the joined file holds the frames of one run
// over the whole video, byte for byte that run's file where the codec allows, for sources whose
// frames stand alone (MJPEG) and sources decoded from a key frame before the range (H.264 with
// B-frames).
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/avifile/vfw.h"
#include "tests/writer/save_steps.h"
#include "tests/tools/batchtest.h"
#include "tests/writer/writer_support.h"
#include "video/avireader.h"

using namespace writertest;
using namespace batchtest;

namespace {

constexpr int kFrames = 120;

// Frames nFirst to nLast (from 0) of a as b's frames, pixel for pixel.
::testing::AssertionResult SameFrames(const CFrameList& a, std::size_t nFirst, std::size_t nLast, const CFrameList& b)
{
    if (b.size() != nLast - nFirst + 1 || a.size() <= nLast)
        return ::testing::AssertionFailure() << b.size() << " frames for " << nFirst + 1 << "-" << nLast + 1 << " of " << a.size();
    for (std::size_t i = 0; i < b.size(); ++i) {
        const CDib &x = a[nFirst + i], &y = b[i];
        if (x.GetWidth() != y.GetWidth() || x.GetHeight() != y.GetHeight() ||
            std::memcmp(x.GetBits(), y.GetBits(), std::size_t(x.GetLineWidth()) * x.GetHeight()) != 0)
            return ::testing::AssertionFailure() << "frame " << nFirst + i + 1 << " differs";
    }
    return ::testing::AssertionSuccess();
}

// What ffmpeg decodes from strFile: one MD5 per frame.
std::string FfmpegFrameHashes(const std::string& strFile)
{
    const ProcessResult result = RunProcess({"ffmpeg", "-v", "error", "-i", strFile, "-f", "framemd5", "-"});
    return result.nStatus == 0 ? result.strOut : std::string("ffmpeg failed: ") + result.strErr;
}

class BatchJoin : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!HaveProgram("ffmpeg"))
            GTEST_SKIP() << "ffmpeg is not installed";
    }

    // kFrames of noisy footage from ffmpeg, in the codec that encode names.
    std::string Source(const std::string& strName, const std::vector<std::string>& encode)
    {
        const std::string strFile = m_dir.File(strName);
        std::vector<std::string> command{"ffmpeg", "-v", "error", "-f", "lavfi", "-i",
                                         "testsrc2=size=70x46:rate=25,noise=alls=40:allf=t", "-frames:v",
                                         std::to_string(kFrames)};
        command.insert(command.end(), encode.begin(), encode.end());
        command.push_back(strFile);
        const ProcessResult made = RunProcess(command);
        EXPECT_EQ(made.nStatus, 0) << made.strErr;
        return strFile;
    }

    TempDir m_dir;
};

struct Range {
    int nFirst, nLast;  // from 1; nLast 0: to the end
};

TEST_F(BatchJoin, RangesJoinedAreOneRunOverTheWholeVideo)
{
    const std::string strMjpeg = Source("mjpeg.avi", {"-c:v", "mjpeg", "-q:v", "4"});
    // Key frames every 25, B-frames: a range begins between key frames, and pictures come out of
    // order.
    const std::string strH264 = Source("h264.avi", {"-c:v", "libx264", "-g", "25", "-bf", "2", "-pix_fmt", "yuv420p"});
    const std::vector<Range> unaligned = {{1, 37}, {38, 38}, {39, 80}, {81, 0}};
    // FFV1 starts a key frame every 12 frames of a run: ranges starting at 12k + 1.
    const std::vector<Range> aligned = {{1, 24}, {25, 60}, {61, 0}};
    const struct Case {
        const char* pszCodec;
        const std::string& strSource;
        const std::vector<Range>& ranges;
        bool bSameBytes;
    } cases[] = {
        {"raw", strMjpeg, unaligned, true},     {"raw", strH264, unaligned, true},
        {"utvideo", strMjpeg, unaligned, true}, {"utvideo", strH264, unaligned, true},
        {"ffv1", strMjpeg, aligned, true},      {"ffv1", strH264, aligned, true},
        // Elsewhere a range's first frame is a key frame that one run does not have.
        {"ffv1", strH264, unaligned, false},
    };
    int nCase = 0;
    for (const Case& c : cases) {
        const std::string strCase = std::string(c.pszCodec) + " from " + c.strSource.substr(c.strSource.rfind('/') + 1);
        SCOPED_TRACE(strCase);
        const std::string strWhole = m_dir.File("whole" + std::to_string(nCase) + ".avi");
        ProcessResult result = RunBatch({"--codec", c.pszCodec, "--filter", "median", c.strSource, strWhole});
        ASSERT_EQ(result.nStatus, 0) << result.strErr;
        const CFrameList whole = DecodedFrames(strWhole);
        ASSERT_EQ(whole.size(), std::size_t(kFrames));

        std::vector<std::string> join{"-q", "--join"};
        for (const Range& range : c.ranges) {
            const std::string strRange = std::to_string(range.nFirst) + "-" + (range.nLast ? std::to_string(range.nLast) : "");
            // Parts named as a user might, with a space and a leading dash.
            const std::string strPart = m_dir.File("-part " + std::to_string(nCase) + " " + strRange + ".avi");
            result = RunBatch({"--codec", c.pszCodec, "--filter", "median", "--frames", strRange, c.strSource, strPart});
            ASSERT_EQ(result.nStatus, 0) << strRange << ": " << result.strErr;
            EXPECT_TRUE(SameFrames(whole, std::size_t(range.nFirst - 1), std::size_t((range.nLast ? range.nLast : kFrames) - 1),
                                   DecodedFrames(strPart)))
                << strRange;
            join.push_back(strPart);
        }
        const std::string strJoined = m_dir.File("joined" + std::to_string(nCase) + ".avi");
        join.push_back(strJoined);
        result = RunBatch(join);
        ASSERT_EQ(result.nStatus, 0) << result.strErr;
        EXPECT_TRUE(result.strErr.empty()) << result.strErr;
        EXPECT_TRUE(SameFrames(whole, 0, kFrames - 1, DecodedFrames(strJoined)));
        EXPECT_EQ(FfmpegFrameHashes(strJoined), FfmpegFrameHashes(strWhole));
        EXPECT_EQ(ReadFile(strJoined) == ReadFile(strWhole), c.bSameBytes);
        ++nCase;
    }
}

// The parts' key frames stay where each part put them: the joined FFV1 stream can be entered at
// every range's start.
TEST_F(BatchJoin, EachPartKeepsItsKeyFrames)
{
    const std::string strSource = Source("mjpeg.avi", {"-c:v", "mjpeg"});
    const std::string strA = m_dir.File("a.avi"), strB = m_dir.File("b.avi"), strJoined = m_dir.File("j.avi");
    ASSERT_EQ(RunBatch({"--codec", "ffv1", "--frames", "1-30", strSource, strA}).nStatus, 0);
    ASSERT_EQ(RunBatch({"--codec", "ffv1", "--frames", "31-", strSource, strB}).nStatus, 0);
    // Standard error is no terminal here: the join's progress is a log's line, at its end.
    const ProcessResult joined = RunBatch({"--join", strA, strB, strJoined});
    ASSERT_EQ(joined.nStatus, 0) << joined.strErr;
    EXPECT_EQ(joined.strErr, "mendo-batch: " + strJoined + ": frame 120 of 120 (100 %), 0:00 left\n");
    AVIFileInit();
    PAVIFILE pFile = nullptr;
    PAVISTREAM pStream = nullptr;
    ASSERT_EQ(AVIFileOpenA(&pFile, strJoined.c_str(), OF_READ, nullptr), AVIERR_OK);
    ASSERT_EQ(AVIFileGetStream(pFile, &pStream, streamtypeVIDEO, 0), AVIERR_OK);
    std::vector<LONG> keys;
    for (LONG i = 0; i >= 0; i = AVIStreamFindSample(pStream, i + 1, FIND_NEXT | FIND_KEY))
        keys.push_back(i);
    EXPECT_EQ(keys, (std::vector<LONG>{0, 12, 24, 30, 42, 54, 66, 78, 90, 102, 114}));
    EXPECT_EQ(AVIStreamNearestKeyFrame(pStream, 29), 24);
    EXPECT_EQ(AVIStreamNearestKeyFrame(pStream, 30), 30);
    EXPECT_EQ(AVIStreamFindSample(pStream, kFrames, FIND_NEXT | FIND_KEY), -1);
    LONG cbSample = 0;
    ASSERT_EQ(AVIStreamRead(pStream, 0, 1, nullptr, 0, &cbSample, nullptr), AVIERR_OK);
    std::vector<BYTE> sample(static_cast<std::size_t>(cbSample));
    EXPECT_EQ(AVIStreamRead(pStream, 0, 1, sample.data(), cbSample - 1, &cbSample, nullptr), AVIERR_BUFFERTOOSMALL);
    EXPECT_EQ(AVIStreamRead(pStream, kFrames, 1, nullptr, 0, &cbSample, nullptr), AVIERR_BADPARAM);
    AVIStreamRelease(pStream);
    AVIFileRelease(pFile);
    AVIFileExit();
}

// A part that cannot follow the first in one stream is refused before the output is made, and
// an existing output keeps its content.
TEST_F(BatchJoin, PartsThatDoNotFitAreRefused)
{
    const std::string strSource = Source("mjpeg.avi", {"-c:v", "mjpeg"});
    const auto part = [&](const std::string& strName, std::vector<std::string> args) {
        const std::string strFile = m_dir.File(strName);
        args.push_back(strSource);
        args.push_back(strFile);
        const ProcessResult result = RunBatch(args);
        EXPECT_EQ(result.nStatus, 0) << strName << ": " << result.strErr;
        return strFile;
    };
    const std::string strRaw = part("raw.avi", {"--frames", "1-10"});
    const std::string strFfv1 = part("ffv1.avi", {"--codec", "ffv1", "--frames", "11-20"});
    const std::string strRate = part("rate.avi", {"--rate", "25", "--frames", "11-20"});
    const std::string strSmall = m_dir.File("small.avi");
    {
        BoxRecorder boxes;
        ASSERT_TRUE(SaveFrames(strSmall.c_str(), MakeFrames(6, 4, 3)).bOk);
    }
    // An FFV1 stream copied from frame 5 on by ffmpeg starts between key frames.
    const std::string strCut = m_dir.File("cut.avi");
    ASSERT_EQ(RunProcess({"ffmpeg", "-v", "error", "-i", strFfv1, "-c", "copy", "-bsf:v", "noise=drop='lt(n,4)'", strCut}).nStatus, 0);
    const std::string strOut = m_dir.File("out.avi");
    WriteFile(strOut, {'o', 'l', 'd'});
    const struct Case {
        std::vector<std::string> parts;
        const char* pszError;
    } cases[] = {
        {{strRaw, strFfv1}, "ffv1.avi: its frames are not in the form of"},
        {{strRaw, strSmall}, "(6x4 against 70x46)"},
        {{strRaw, strRate}, "its frame rate, 25/1, is not"},
        {{strRaw, strSource}, "mjpeg.avi: its video is not one that mendo-batch writes"},
        {{strCut}, "cut.avi: its first frame is not a key frame"},
        {{strRaw, m_dir.File("missing.avi")}, "Error: AviFileOpenRead: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszError);
        // -y: the old file would be replaced by a join that worked.
        std::vector<std::string> args{"-y", "--join"};
        args.insert(args.end(), c.parts.begin(), c.parts.end());
        args.push_back(strOut);
        const ProcessResult result = RunBatch(args);
        EXPECT_EQ(result.nStatus, 1);
        EXPECT_NE(result.strErr.find(c.pszError), std::string::npos) << result.strErr;
        EXPECT_EQ(ReadFile(strOut), (std::vector<std::uint8_t>{'o', 'l', 'd'}));
    }
    // The joined file is never one of the parts, even with -y.
    const std::vector<std::uint8_t> raw = ReadFile(strRaw);
    const ProcessResult result = RunBatch({"-y", "--join", strRaw, strRaw, strRaw});
    EXPECT_EQ(result.nStatus, 1);
    EXPECT_NE(result.strErr.find("is one of the inputs"), std::string::npos) << result.strErr;
    EXPECT_EQ(ReadFile(strRaw), raw);
}

TEST_F(BatchJoin, RangesOutsideTheVideoAreRefused)
{
    const std::string strSource = Source("mjpeg.avi", {"-c:v", "mjpeg"});
    const std::string strOut = m_dir.File("out.avi");
    const struct Case {
        const char* pszRange;
        int nStatus;
        const char* pszError;
    } cases[] = {
        {"121-130", 1, "Error: --frames 121-130: "},
        {"100-121", 1, "the video holds 120 frames"},
        {"121-", 1, "the video holds 120 frames"},
        {"0-5", 2, "is not a range of frames"},
        {"5-4", 2, "is not a range of frames"},
        {"5", 2, "is not a range of frames"},
        {"-5", 2, "is not a range of frames"},
        {"1-x", 2, "is not a range of frames"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszRange);
        const ProcessResult result = RunBatch({"--frames", c.pszRange, strSource, strOut});
        EXPECT_EQ(result.nStatus, c.nStatus);
        EXPECT_NE(result.strErr.find(c.pszError), std::string::npos) << result.strErr;
        EXPECT_FALSE(FileExists(strOut));
    }
    // The last frame alone is a range too.
    ProcessResult result = RunBatch({"--frames", "120-120", strSource, strOut});
    EXPECT_EQ(result.nStatus, 0) << result.strErr;
    EXPECT_EQ(DecodedFrames(strOut).size(), 1u);
    // --join copies: it takes nothing that would decode or encode.
    for (const char* pszOption : {"--filter=median", "--codec=ffv1", "--rate=25", "--frames=1-2"}) {
        result = RunBatch({"--join", pszOption, strOut, m_dir.File("j.avi")});
        EXPECT_EQ(result.nStatus, 2) << pszOption;
        EXPECT_NE(result.strErr.find("--join takes no"), std::string::npos) << result.strErr;
    }
    EXPECT_EQ(RunBatch({"--join", strOut}).nStatus, 2);
    EXPECT_EQ(RunBatch({"--join", strOut, m_dir.File("j.mp4")}).nStatus, 2);
}

} // namespace
