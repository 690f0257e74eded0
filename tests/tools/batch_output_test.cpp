// What mendo-batch writes beside the program's own form: the lossless codecs, as FFmpeg decodes
// them; the frame rate it is told to keep; filter chains; and the values it refuses.
#include <cstring>
#include <gtest/gtest.h>

#include "codecs/codectable.h"
#include "filters/filters.h"
#include "tests/avifile/avibuilder.h"
#include "tests/writer/save_steps.h"
#include "tests/writer/writer_support.h"
#include "video/avireader.h"

using namespace writertest;

namespace {

// These runs write the same targets again and again (the rules for an output that exists have
// tests of their own), and --info writes nothing.
ProcessResult RunBatch(std::vector<std::string> args)
{
    if (args.empty() || args.front() != "--info")
        args.insert(args.begin(), "-y");
    args.insert(args.begin(), MENDO_BATCH_PATH);
    return RunProcess(args);
}

// The pixels of every frame of strFile as our reader decodes them: top-down BGR rows, no padding.
std::string ReaderPixels(const std::string& strFile)
{
    BoxRecorder boxes;
    CFrameList frames;
    CAviReader reader(strFile.c_str());
    std::string strPixels;
    if (!reader.OpenRead() || !reader.GetFileInfo() || !reader.GetVideoStream() || !reader.ReadFrames(&frames))
        return strPixels;
    for (const CDib& dib : frames) {
        const std::vector<std::uint8_t> pixels = TopDownPixels(dib);
        strPixels.append(pixels.begin(), pixels.end());
    }
    return strPixels;
}

// The same as FFmpeg decodes it.
std::string FfmpegPixels(const std::string& strFile)
{
    const ProcessResult result =
        RunProcess({"ffmpeg", "-v", "error", "-i", strFile, "-f", "rawvideo", "-pix_fmt", "bgr24", "-"});
    EXPECT_EQ(result.nStatus, 0) << result.strErr;
    return result.strOut;
}

// One field of the first video stream as ffprobe reports it.
std::string Probe(const std::string& strFile, const std::string& strEntry)
{
    const ProcessResult result = RunProcess({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                                             "stream=" + strEntry, "-of", "default=nw=1:nk=1", strFile});
    EXPECT_EQ(result.nStatus, 0) << result.strErr;
    return result.strOut;
}

std::string FourccOf(DWORD n) { return std::string(reinterpret_cast<const char*>(&n), 4); }

class BatchOutput : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!HaveProgram("ffmpeg") || !HaveProgram("ffprobe"))
            GTEST_SKIP() << "ffmpeg is not installed";
        // Noise at an odd width (every row padded), and enough frames for FFV1 to code some
        // against the state of the ones before.
        m_strInput = m_dir.File("input.avi");
        BoxRecorder boxes;
        ASSERT_TRUE(SaveFrames(m_strInput.c_str(), MakeFrames(65, 37, 14)).bOk);
    }

    TempDir m_dir;
    std::string m_strInput;
};

// Frames as video has them, made by ffmpeg: moving ramps with noise of up to a quarter of the
// range, coloured differently in each channel.
std::string MakeVideo(const std::string& strPath, int nWidth, int nHeight, int nFrames)
{
    const ProcessResult result = RunProcess(
        {"ffmpeg", "-v", "error", "-nostdin", "-y", "-f", "lavfi", "-i",
         "nullsrc=s=" + std::to_string(nWidth) + "x" + std::to_string(nHeight) +
             ":r=25,geq=r='mod(X*7+Y*3+N*5\\,256)*0.75+random(1)*60':g='mod(X*2+Y*9+N*3\\,256)*0.75+random(2)*60'"
             ":b='128+100*sin(X/5+Y/7+N)*random(3)'",
         "-frames:v", std::to_string(nFrames), "-c:v", "rawvideo", "-pix_fmt", "bgr24", strPath});
    return result.nStatus == 0 ? std::string() : result.strErr + " (exit " + std::to_string(result.nStatus) + ")";
}

// Lossless at every size: each codec's output of frames from one pixel to a few hundred each way,
// the thinnest included, decodes in FFmpeg to exactly the frames of the raw output, and neither
// mendo-batch nor FFmpeg's decode has a word to say (no line of the library's own log either).
class LosslessSizes : public ::testing::TestWithParam<std::pair<int, int>> {};

TEST_P(LosslessSizes, DecodeInFfmpegToTheRawFrames)
{
    if (!HaveProgram("ffmpeg"))
        GTEST_SKIP() << "ffmpeg is not installed";
    const auto [nWidth, nHeight] = GetParam();
    constexpr int kFrames = 13;  // FFV1 codes all but one of them against the frame before
    TempDir dir;
    const std::string strInput = dir.File("input.avi");
    const std::string strMade = MakeVideo(strInput, nWidth, nHeight, kFrames);
    ASSERT_TRUE(strMade.empty()) << strMade;
    auto Decoded = [](const std::string& strFile) {
        const ProcessResult result =
            RunProcess({"ffmpeg", "-v", "error", "-nostdin", "-i", strFile, "-f", "rawvideo", "-pix_fmt", "bgr24", "-"});
        EXPECT_EQ(result.nStatus, 0) << result.strErr;
        EXPECT_TRUE(result.strErr.empty()) << result.strErr;
        return result.strOut;
    };
    const std::string strRaw = dir.File("raw.avi");
    ASSERT_EQ(RunBatch({"-q", strInput, strRaw}).nStatus, 0);
    const std::string strExpected = Decoded(strRaw);
    ASSERT_EQ(strExpected.size(), std::size_t(nWidth) * std::size_t(nHeight) * 3 * kFrames);
    for (const char* pszCodec : {"ffv1", "utvideo"}) {
        SCOPED_TRACE(pszCodec);
        const std::string strOutput = dir.File(std::string(pszCodec) + ".avi");
        const ProcessResult result = RunBatch({"-q", "--codec", pszCodec, strInput, strOutput});
        ASSERT_EQ(result.nStatus, 0) << result.strErr;
        EXPECT_TRUE(result.strErr.empty()) << result.strErr;
        EXPECT_TRUE(Decoded(strOutput) == strExpected) << "the decoded frames differ from the raw output's";
    }
}

INSTANTIATE_TEST_SUITE_P(Batch, LosslessSizes,
                         ::testing::Values(std::pair{1, 1}, std::pair{2, 2}, std::pair{3, 3}, std::pair{4, 4},
                                           std::pair{5, 3}, std::pair{100, 3}, std::pair{320, 2}, std::pair{2, 240},
                                           std::pair{65, 37}, std::pair{333, 201}),
                         [](const auto& param) {
                             return std::to_string(param.param.first) + "x" + std::to_string(param.param.second);
                         });

// Frames of pure noise code to more than Ut Video's encoder has room for in a frame, and come out
// of it cut short: such a run is refused with the reason, and no file is left; FFV1 holds them.
TEST(BatchUtVideo, FramesItCannotHoldAreRefusedWithTheReason)
{
    if (!HaveProgram("ffmpeg"))
        GTEST_SKIP() << "ffmpeg is not installed";
    TempDir dir;
    const std::string strInput = dir.File("noise.avi");
    {
        BoxRecorder boxes;
        ASSERT_TRUE(SaveFrames(strInput.c_str(), MakeFrames(333, 201, 3)).bOk);
    }
    const std::string strOutput = dir.File("noise-ut.avi");
    const ProcessResult result = RunBatch({"-q", "--codec", "utvideo", strInput, strOutput});
    EXPECT_EQ(result.nStatus, 1);
    EXPECT_NE(result.strErr.find("the Ut Video encoder cannot hold frame 1 losslessly"), std::string::npos)
        << result.strErr;
    EXPECT_FALSE(FileExists(strOutput));
    const std::string strFfv1 = dir.File("noise-ffv1.avi");
    ASSERT_EQ(RunBatch({"-q", "--codec", "ffv1", strInput, strFfv1}).nStatus, 0);
    EXPECT_EQ(FfmpegPixels(strFfv1), ReaderPixels(strInput));
}

// Each codec's output decodes, in FFmpeg and in our reader, to exactly the frames of the raw
// output; its headers name the codec, as --info says, and its index marks as key frames just the
// frames the decoder finds to be key frames.
TEST_F(BatchOutput, LosslessCodecsDecodeToTheRawFrames)
{
    const std::string strRaw = m_dir.File("raw.avi");
    ASSERT_EQ(RunBatch({"--filter", "median", m_strInput, strRaw}).nStatus, 0);
    const std::string strExpected = ReaderPixels(strRaw);
    ASSERT_EQ(strExpected.size(), std::size_t(65) * 37 * 3 * 14);
    ASSERT_EQ(FfmpegPixels(strRaw), strExpected);

    struct Case {
        const char* pszCodec;
        std::string strFourcc;
        const char* pszFfmpegName;
        const char* pszTitle;
    };
    // Every codec of the table that encodes; ffmpeg names the codec as libavcodec does.
    std::vector<Case> cases;
    for (const avifile::SCodecInfo& codec : avifile::CodecTable()) {
        if (codec.pszEncoder)
            cases.push_back({codec.pszName, FourccOf(codec.fccHandler), codec.pszEncoder, codec.pszTitle});
    }
    ASSERT_FALSE(cases.empty());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszCodec);
        const std::string strOutput = m_dir.File(std::string(c.pszCodec) + ".avi");
        const ProcessResult result =
            RunBatch({"-q", "--codec", c.pszCodec, "--filter", "median", m_strInput, strOutput});
        ASSERT_EQ(result.nStatus, 0) << result.strErr;
        EXPECT_TRUE(result.strErr.empty()) << result.strErr;
        EXPECT_EQ(Probe(strOutput, "codec_name"), std::string(c.pszFfmpegName) + "\n");
        EXPECT_EQ(FfmpegPixels(strOutput), strExpected);
        EXPECT_EQ(ReaderPixels(strOutput), strExpected);
        // --info tells what was written.
        const ProcessResult info = RunBatch({"--info", strOutput});
        ASSERT_EQ(info.nStatus, 0) << info.strErr;
        EXPECT_NE(info.strOut.find("frames: 14\n"), std::string::npos) << info.strOut;
        EXPECT_NE(info.strOut.find("codec tag: " + c.strFourcc + "\ncodec: " + c.pszFfmpegName + "\noutput codec: " +
                                   c.pszCodec + " (" + c.pszTitle + ")\n"),
                  std::string::npos)
            << info.strOut;
        EXPECT_NE(info.strOut.find("frame rate: 15/1\n"), std::string::npos) << info.strOut;

        std::string strError;
        const auto dump = DumpAvi(strOutput, &strError);
        ASSERT_TRUE(dump) << strError;
        EXPECT_EQ(FourccOf(AviDump::Dword(dump->strh, 4)), c.strFourcc);
        EXPECT_EQ(FourccOf(AviDump::Dword(dump->strf, 16)), c.strFourcc);
        // The decoder's own word on each frame, from the bitstream.
        const ProcessResult frames = RunProcess({"ffprobe", "-v", "error", "-show_entries", "frame=key_frame", "-of",
                                                 "default=nw=1:nk=1", strOutput});
        ASSERT_EQ(frames.nStatus, 0) << frames.strErr;
        std::string strIndexKeys;
        ASSERT_EQ(dump->idx1.size(), 14u);
        for (const AviDump::OldIndexEntry& entry : dump->idx1) {
            EXPECT_EQ(entry.strId, "00dc");
            strIndexKeys += (entry.nFlags & 0x10) ? "1\n" : "0\n";
        }
        EXPECT_EQ(strIndexKeys, frames.strOut);
    }
}

// GStreamer, a second decoder with an AVI reader of its own, gets the raw output's frames from
// the FFV1 output too. (Its AVI reader gives Ut Video's tag no decoder, in ffmpeg's files as in
// ours, so Ut Video is not asked of it.)
TEST_F(BatchOutput, Ffv1DecodesInGstreamerToTheRawFrames)
{
    if (RunProcess({"gst-launch-1.0", "--version"}).nStatus != 0 ||
        RunProcess({"gst-inspect-1.0", "avidemux"}).nStatus != 0 ||
        RunProcess({"gst-inspect-1.0", "avdec_ffv1"}).nStatus != 0)
        GTEST_SKIP() << "GStreamer with its AVI reader and FFmpeg's decoders is not installed";
    const std::string strRaw = m_dir.File("raw.avi");
    const std::string strFfv1 = m_dir.File("ffv1.avi");
    ASSERT_EQ(RunBatch({"--filter", "median", m_strInput, strRaw}).nStatus, 0);
    const ProcessResult result = RunBatch({"--codec", "ffv1", "--filter", "median", m_strInput, strFfv1});
    ASSERT_EQ(result.nStatus, 0) << result.strErr;

    const std::string strDecoded = m_dir.File("gstreamer.bgr");
    const ProcessResult gst = RunProcess({"gst-launch-1.0", "-q", "filesrc", "location=" + strFfv1, "!", "avidemux",
                                          "!", "avdec_ffv1", "!", "videoconvert", "!", "video/x-raw,format=BGR", "!",
                                          "filesink", "location=" + strDecoded});
    ASSERT_EQ(gst.nStatus, 0) << gst.strErr;
    // GStreamer's BGR rows are padded to four bytes.
    const std::size_t nRow = 65 * 3;
    const std::size_t nStride = (nRow + 3) / 4 * 4;
    const std::vector<std::uint8_t> decoded = ReadFile(strDecoded);
    ASSERT_EQ(decoded.size(), nStride * 37 * 14);
    std::string strPixels;
    for (std::size_t nOffset = 0; nOffset < decoded.size(); nOffset += nStride)
        strPixels.append(decoded.begin() + std::ptrdiff_t(nOffset), decoded.begin() + std::ptrdiff_t(nOffset + nRow));
    EXPECT_EQ(strPixels, ReaderPixels(strRaw));
}

// --rate source keeps the scale and rate of the source's header; ffprobe reads the same rate
// from both. A rate given as N/D is written as given.
TEST_F(BatchOutput, RateIsTheSourcesOrTheOneGiven)
{
    const struct {
        const char* pszMade;  // the source's rate, as ffmpeg is told it
        std::vector<std::string> rate;
        const char* pszProbed;
        DWORD dwScale, dwRate;  // what the output's header must hold
    } cases[] = {
        {"30000/1001", {"--rate", "source"}, "30000/1001", 1001, 30000},
        {"25", {"--rate=source"}, "25/1", 1, 25},
        {"25", {}, "15/1", 1, 15},
        {"25", {"--rate", "24000/1001"}, "24000/1001", 1001, 24000},
        {"25", {"--rate", "50/2"}, "25/1", 2, 50},
        {"25", {"--rate", "60"}, "60/1", 1, 60},
        // A decimal is the smallest fraction of exactly its value.
        {"25", {"--rate", "25.0"}, "25/1", 1, 25},
        {"25", {"--rate", "29.97"}, "2997/100", 100, 2997},
        {"25", {"--rate=23.976"}, "2997/125", 125, 2997},
        {"25", {"--rate", "0.5"}, "1/2", 2, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.pszMade) + " " + ::testing::PrintToString(c.rate));
        const std::string strSource = m_dir.File("source.avi");
        const ProcessResult made = RunProcess({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                                               std::string("testsrc=size=32x16:rate=") + c.pszMade, "-frames:v", "3",
                                               "-c:v", "mjpeg", strSource});
        ASSERT_EQ(made.nStatus, 0) << made.strErr;
        const std::string strOutput = m_dir.File("out.avi");
        std::vector<std::string> args = c.rate;
        args.insert(args.end(), {"--codec", "ffv1", strSource, strOutput});
        const ProcessResult result = RunBatch(args);
        ASSERT_EQ(result.nStatus, 0) << result.strErr;
        EXPECT_EQ(Probe(strOutput, "r_frame_rate"), std::string(c.pszProbed) + "\n");
        EXPECT_EQ(Probe(strOutput, "nb_frames"), "3\n");
        std::string strError;
        const auto dump = DumpAvi(strOutput, &strError);
        ASSERT_TRUE(dump) << strError;
        EXPECT_EQ(AviDump::Dword(dump->strh, 20), c.dwScale);
        EXPECT_EQ(AviDump::Dword(dump->strh, 24), c.dwRate);
    }
}

// A source whose header holds an unreduced rate passes it on as it stands.
TEST_F(BatchOutput, SourceRateKeepsItsScale)
{
    testavi::AviDescription desc;
    desc.bih = testavi::RgbHeader(4, 2, 24);
    desc.nRate = 50;
    desc.nScale = 2;
    desc.frames = {testavi::Pattern(4, 2, 24, 0), testavi::Pattern(4, 2, 24, 1)};
    const std::string strSource = m_dir.File("fifty.avi");
    testavi::WriteFile(strSource, testavi::BuildAvi(desc));
    const std::string strOutput = m_dir.File("out.avi");
    const ProcessResult result = RunBatch({"--rate", "source", strSource, strOutput});
    ASSERT_EQ(result.nStatus, 0) << result.strErr;
    std::string strError;
    const auto dump = DumpAvi(strOutput, &strError);
    ASSERT_TRUE(dump) << strError;
    EXPECT_EQ(AviDump::Dword(dump->strh, 20), 2u);
    EXPECT_EQ(AviDump::Dword(dump->strh, 24), 50u);
    EXPECT_EQ(Probe(strOutput, "r_frame_rate"), Probe(strSource, "r_frame_rate"));
}

// --rate source on a file without a rate names the file, written out so that no control byte of
// its name reaches the terminal.
TEST_F(BatchOutput, NoSourceRateNamesTheFileWithItsControlBytesWrittenOut)
{
    const std::string strSource = m_dir.File("no\033[31mrate\n.avi");
    testavi::AviDescription desc;
    desc.bih = testavi::RgbHeader(4, 2, 24);
    desc.nRate = 0;
    desc.frames = {testavi::Pattern(4, 2, 24, 0), testavi::Pattern(4, 2, 24, 1)};
    testavi::WriteFile(strSource, testavi::BuildAvi(desc));
    const std::string strOutput = m_dir.File("out.avi");
    const ProcessResult result = RunBatch({"-q", "--rate", "source", strSource, strOutput});
    EXPECT_EQ(result.nStatus, 1);
    EXPECT_EQ(result.strErr, "mendo-batch: Error: --rate source: '" + m_dir.Path() +
                                 "/no'$'\\033''[31mrate'$'\\n''.avi': its header gives no frame rate\n");
    EXPECT_EQ(result.strErr.find('\033'), std::string::npos);
    EXPECT_FALSE(FileExists(strOutput));
}

// A chain writes what running each filter in turn writes, in one pass.
TEST_F(BatchOutput, AChainEqualsSingleRunsInSequence)
{
    const std::vector<std::vector<std::string>> chains = {
        {"erosion", "dilation"}, {"median", "median"}, {"gray", "invert", "dilation"}, {"none", "erosion"}};
    for (const auto& chain : chains) {
        SCOPED_TRACE(::testing::PrintToString(chain));
        std::string strChain;
        std::string strStep = m_strInput;
        for (std::size_t i = 0; i < chain.size(); ++i) {
            strChain += (i ? "," : "") + chain[i];
            const std::string strNext = m_dir.File("step" + std::to_string(i) + ".avi");
            ASSERT_EQ(RunBatch({"--filter", chain[i], strStep, strNext}).nStatus, 0);
            strStep = strNext;
        }
        const std::string strOutput = m_dir.File("chain.avi");
        const ProcessResult result = RunBatch({"--filter", strChain, m_strInput, strOutput});
        ASSERT_EQ(result.nStatus, 0) << result.strErr;
        EXPECT_EQ(ReadFile(strOutput), ReadFile(strStep));
    }
    // The chain does what its filters do, not nothing.
    EXPECT_NE(ReadFile(m_dir.File("chain.avi")), ReadFile(m_dir.File("step0.avi")));
}

// Values that mean nothing are usage errors with a line that says which and why; nothing is
// written.
TEST_F(BatchOutput, BadValuesAreUsageErrors)
{
    const struct {
        std::vector<std::string> args;
        const char* pszLine;
    } cases[] = {
        {{"--codec", "h265"}, "--codec: unknown codec 'h265' (raw, ffv1 or utvideo)"},
        {{"--codec="}, "--codec: unknown codec '' (raw, ffv1 or utvideo)"},
        {{"--filter", "median,,gray"}, "--filter: 'median,,gray' has an empty filter name"},
        {{"--filter", "median,"}, "--filter: 'median,' has an empty filter name"},
        {{"--filter", "gray,sharpen"}, "unknown filter 'sharpen'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {m_strInput, m_dir.File("out.avi")});
        const ProcessResult result = RunBatch(args);
        EXPECT_EQ(result.nStatus, 2);
        EXPECT_EQ(result.strErr, "mendo-batch: " + std::string(c.pszLine) + "\nTry 'mendo-batch --help'.\n");
    }
    for (const char* pszRate : {"0", "0/1", "1/0", "-5", "15/", "/2", "4294967296", "25 ", "+25", "fast", "", "0.0",
                                "25.", ".5", "2.5.1", "2,5", "29.97/2", "1.0000000001", "4294967295.5", "2.-5"}) {
        SCOPED_TRACE(pszRate);
        const ProcessResult result = RunBatch({"--rate", pszRate, m_strInput, m_dir.File("out.avi")});
        EXPECT_EQ(result.nStatus, 2);
        EXPECT_EQ(result.strErr.rfind("mendo-batch: --rate: '" + std::string(pszRate) + "' is not a frame rate", 0), 0u)
            << result.strErr;
    }
    // A value with control bytes is written out, not sent to the terminal.
    const ProcessResult escaped = RunBatch({"--rate", "2\n\033[31m5", m_strInput, m_dir.File("out.avi")});
    EXPECT_EQ(escaped.nStatus, 2);
    EXPECT_EQ(escaped.strErr.rfind("mendo-batch: --rate: '2'$'\\n\\033''[31m5' is not a frame rate", 0), 0u)
        << escaped.strErr;
    EXPECT_EQ(m_dir.Names(), std::vector<std::string>{"input.avi"});
}

// A disk that fills up fails a compressed run whenever the encoder's samples reach it: in the
// middle of the run, or with the last sample, which the encoder gives only once it is told that
// no more frames come. The run says so and the target keeps its old content.
TEST_F(BatchOutput, AFullDiskFailsACompressedRunAndKeepsTheTarget)
{
    if (RunProcess({"prlimit", "--version"}).nStatus != 0)
        GTEST_SKIP() << "prlimit is not installed";
    // Samples too large for the writer's buffer, so that each reaches the disk as it comes.
    const std::string strInput = m_dir.File("large.avi");
    {
        BoxRecorder boxes;
        ASSERT_TRUE(SaveFrames(strInput.c_str(), MakeFrames(320, 240, 9)).bOk);
    }
    for (const char* pszCodec : {"ffv1", "utvideo"}) {
        const std::string strReference = m_dir.File("reference.avi");
        ASSERT_EQ(RunBatch({"--codec", pszCodec, strInput, strReference}).nStatus, 0);
        std::string strError;
        const auto dump = DumpAvi(strReference, &strError);
        ASSERT_TRUE(dump) << strError;
        ASSERT_EQ(dump->samples.size(), 9u);
        for (const std::size_t nSample : {std::size_t(3), std::size_t(8)}) {
            const AviDump::Sample& sample = dump->samples[nSample];
            const std::uint64_t nLimit = sample.nPos + 8 + sample.nSize / 2;
            SCOPED_TRACE(std::string(pszCodec) + ", the disk full in sample " + std::to_string(nSample));
            const std::string strOutput = m_dir.File("out.avi");
            WriteFile(strOutput, {'o', 'l', 'd'});
            const ProcessResult result = RunProcess({"prlimit", "--fsize=" + std::to_string(nLimit), "--",
                                                     MENDO_BATCH_PATH, "-y", "--codec", pszCodec, strInput, strOutput});
            EXPECT_EQ(result.nStatus, 1) << result.strErr;
            EXPECT_NE(result.strErr.find(strOutput + ": it cannot be written: the file would pass the largest size allowed"),
                      std::string::npos)
                << result.strErr;
            EXPECT_EQ(ReadFile(strOutput), (std::vector<std::uint8_t>{'o', 'l', 'd'}));
        }
        std::remove(strReference.c_str());
    }
    EXPECT_EQ(m_dir.Names(), (std::vector<std::string>{"input.avi", "large.avi", "out.avi"}));
}

} // namespace
