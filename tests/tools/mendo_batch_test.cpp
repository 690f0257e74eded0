// mendo-batch as a user runs it: exit statuses, --info, every filter, the same file in and out,
// and the progress line only on a terminal.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <thread>
#include <gtest/gtest.h>

#include "codecs/codectable.h"
#include "files/retry.h"
#include "filters/filters.h"
#include "filters/filtertable.h"
#include "tests/avifile/avibuilder.h"
#include "tests/writer/save_steps.h"
#include "tests/tools/batchtest.h"
#include "tests/writer/writer_support.h"
#include "video/avireader.h"

using namespace writertest;
using namespace batchtest;

namespace {

bool SameFrames(const CFrameList& a, const CFrameList& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].GetSize() != b[i].GetSize() || a[i].GetWidth() != b[i].GetWidth() ||
            std::memcmp(a[i].GetBits(), b[i].GetBits(), std::size_t(a[i].GetLineWidth()) * a[i].GetHeight()) != 0)
            return false;
    }
    return true;
}

class MendoBatch : public ::testing::Test {
protected:
    // A small video with an odd width, so that every row has padding.
    void SetUp() override
    {
        m_strInput = m_dir.File("input.avi");
        BoxRecorder boxes;
        ASSERT_TRUE(SaveFrames(m_strInput.c_str(), MakeFrames(7, 5, 3)).bOk);
    }

    TempDir m_dir;
    std::string m_strInput;
};

TEST_F(MendoBatch, UsageErrorsExitWithTwo)
{
    const std::string strOut = m_dir.File("out.avi");
    const struct Case {
        std::vector<std::string> args;
        std::string strMessage;
    } cases[] = {
        {{}, "an input and an output file are needed"},
        {{m_strInput}, "an input and an output file are needed"},
        {{m_strInput, "a.avi", "b.avi"}, "too many files"},
        {{"--frobnicate", m_strInput, strOut}, "unknown option '--frobnicate'"},
        {{"--filter", "sharpen", m_strInput, strOut}, "unknown filter 'sharpen'"},
        {{"--filter=", m_strInput, strOut}, "--filter: '' has an empty filter name"},
        {{m_strInput, strOut, "--filter"}, "--filter needs a filter"},
        {{m_strInput, strOut, "--rate"}, "--rate needs a rate"},
        {{"--info"}, "--info needs exactly one file"},
        {{"--info", m_strInput, strOut}, "--info needs exactly one file"},
        {{"--info", "--filter", "gray", m_strInput}, "--info takes no filter"},
        {{"--info", "--codec=ffv1", m_strInput}, "--info takes no codec"},
        {{"--json", m_strInput}, "--json goes with --info"},
        {{"--json", m_strInput, strOut}, "--json goes with --info"},
        // The library's log is either asked for or left out with everything but errors.
        {{"-q", "-v", m_strInput, strOut}, "-q (--quiet) and -v (--verbose) cannot go together"},
        {{"--verbose", m_strInput, strOut, "--quiet"}, "-q (--quiet) and -v (--verbose) cannot go together"},
        // Neither end of an AVI can be a pipe.
        {{m_strInput, "-"}, "'-' cannot be used"},
        {{"-", strOut}, "'-' cannot be used"},
        {{"--info", "-"}, "'-' cannot be used"},
        {{"--", m_strInput, "-"}, "'-' cannot be used"},
        // The output is an AVI whatever its name says, so the name must say so.
        {{m_strInput, m_dir.File("out.mp4")}, "the output's name must end in .avi"},
        {{m_strInput, m_dir.File("out.avi.bak")}, "the output's name must end in .avi"},
        {{m_strInput, m_dir.File("out")}, "the output's name must end in .avi"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        const ProcessResult result = RunBatch(c.args);
        EXPECT_EQ(result.nStatus, 2);
        EXPECT_TRUE(result.strOut.empty());
        EXPECT_EQ(result.strErr.rfind("mendo-batch: ", 0), 0u) << result.strErr;
        EXPECT_NE(result.strErr.find(c.strMessage), std::string::npos) << result.strErr;
        EXPECT_NE(result.strErr.find("--help"), std::string::npos);
    }
    EXPECT_EQ(m_dir.Names(), std::vector<std::string>{"input.avi"}) << "a usage error writes nothing";
    EXPECT_NE(::access("-", F_OK), 0) << "'-' was written as a file";
}

// The extension is Save's, in any case.
TEST_F(MendoBatch, OutputNameEndsInAviInAnyCase)
{
    for (const char* pszName : {"out.avi", "OUT.AVI", "Out.Avi"}) {
        SCOPED_TRACE(pszName);
        const ProcessResult result = RunBatch({m_strInput, m_dir.File(pszName)});
        EXPECT_EQ(result.nStatus, 0) << result.strErr;
        EXPECT_EQ(DecodedFrames(m_dir.File(pszName)).size(), 3u);
    }
}

TEST_F(MendoBatch, HelpAndVersion)
{
    const ProcessResult help = RunBatch({"--help"});
    EXPECT_EQ(help.nStatus, 0);
    EXPECT_EQ(help.strOut.rfind("Usage: mendo-batch", 0), 0u) << help.strOut;
    // Each filter name starts a line of its own, its help text after it.
    EXPECT_NE(help.strOut.find(" " + std::string(kNoFilterName) + " "), std::string::npos);
    for (const SFilterInfo& filter : FilterTable()) {
        const auto nName = help.strOut.find(" " + std::string(filter.pszName) + " ");
        ASSERT_NE(nName, std::string::npos) << filter.pszName;
        const auto nLineEnd = help.strOut.find('\n', nName);
        EXPECT_NE(help.strOut.substr(nName, nLineEnd - nName).find(filter.pszHelp), std::string::npos) << filter.pszName;
    }
    // And so does each codec name.
    for (const avifile::SCodecInfo& codec : avifile::CodecTable()) {
        const auto nName = help.strOut.find("\n                     " + std::string(codec.pszName) + " ");
        ASSERT_NE(nName, std::string::npos) << codec.pszName;
        const auto nLineEnd = help.strOut.find('\n', nName + 1);
        EXPECT_NE(help.strOut.substr(nName, nLineEnd - nName).find(codec.pszHelp), std::string::npos) << codec.pszName;
    }

    const ProcessResult version = RunBatch({"--version"});
    EXPECT_EQ(version.nStatus, 0);
    EXPECT_EQ(version.strOut, "mendo-batch (Mendora) 1.0.0.1\n");
    EXPECT_TRUE(version.strErr.empty());
}

TEST_F(MendoBatch, InfoPrintsWhatTheReaderSees)
{
    const ProcessResult info = RunBatch({"--info", m_strInput});
    EXPECT_EQ(info.nStatus, 0) << info.strErr;
    EXPECT_EQ(info.strOut, "frames: 3\nwidth: 7\nheight: 5\nbit count: 24\ncodec tag: 0x00000000\ncodec: rawvideo\n"
                           "output codec: raw (uncompressed 24-bit)\nframe rate: 15/1\nfps: 15\nduration: 0.2 s\n");
    EXPECT_TRUE(info.strErr.empty()) << info.strErr;

    const ProcessResult missing = RunBatch({"--info", m_dir.File("missing.avi")});
    EXPECT_EQ(missing.nStatus, 1);
    EXPECT_TRUE(missing.strOut.empty());
    EXPECT_EQ(missing.strErr, "mendo-batch: Error: AviFileOpenRead: " + m_dir.File("missing.avi") + ": there is no such file\n");

    testavi::AviDescription noFrames;
    noFrames.bih = testavi::RgbHeader(4, 2, 24);
    testavi::WriteFile(m_dir.File("empty.avi"), testavi::BuildAvi(noFrames));
    const ProcessResult empty = RunBatch({"--info", m_dir.File("empty.avi")});
    EXPECT_EQ(empty.nStatus, 1);
    EXPECT_EQ(empty.strErr, "mendo-batch: Error: AVIStreamGetFrame: " + m_dir.File("empty.avi") + ": the video holds no frames\n");
}

// Each filter's output is the reader's frames passed through ApplyFilter, at 15 frames per
// second; with -q nothing but errors reaches standard error.
TEST_F(MendoBatch, EveryFilterWritesTheFilteredFrames)
{
    struct Case {
        std::string strName;
        int nFilter;
    };
    std::vector<Case> filters = {{std::string(kNoFilterName), FILTER_NONE}};
    for (const SFilterInfo& filter : FilterTable())
        filters.push_back({filter.pszName, filter.nCode});
    const CFrameList decoded = DecodedFrames(m_strInput);
    ASSERT_EQ(decoded.size(), 3u);
    for (const auto& filter : filters) {
        SCOPED_TRACE(filter.strName);
        const std::string strOutput = m_dir.File(filter.strName + ".avi");
        const ProcessResult result = RunBatch({"-q", "--filter", filter.strName, m_strInput, strOutput});
        ASSERT_EQ(result.nStatus, 0) << result.strErr;
        EXPECT_TRUE(result.strOut.empty());
        EXPECT_TRUE(result.strErr.empty()) << result.strErr;

        CFrameList expected = decoded;
        for (CDib& dib : expected)
            ApplyFilter(&dib, filter.nFilter);
        EXPECT_TRUE(SameFrames(DecodedFrames(strOutput), expected));
        std::string strError;
        const auto dump = DumpAvi(strOutput, &strError);
        ASSERT_TRUE(dump) << strError;
        EXPECT_EQ(AviDump::Dword(dump->strh, 24), 15u);
        EXPECT_EQ(AviDump::Dword(dump->strh, 20), 1u);
    }
}

// The decoder's frames, not our writer's, as input: an MJPEG video made by FFmpeg.
TEST_F(MendoBatch, FiltersAVideoFfmpegMade)
{
    if (!HaveProgram("ffmpeg"))
        GTEST_SKIP() << "ffmpeg is not installed";
    const std::string strInput = m_dir.File("mjpeg.avi");
    const ProcessResult made = RunProcess({"ffmpeg", "-v", "error", "-f", "lavfi", "-i", "testsrc=size=33x17:rate=25",
                                           "-frames:v", "6", "-c:v", "mjpeg", strInput});
    ASSERT_EQ(made.nStatus, 0) << made.strErr;
    const std::string strOutput = m_dir.File("median.avi");
    const ProcessResult result = RunBatch({"--filter=median", strInput, strOutput});
    ASSERT_EQ(result.nStatus, 0) << result.strErr;
    CFrameList expected = DecodedFrames(strInput);
    ASSERT_EQ(expected.size(), 6u);
    for (CDib& dib : expected)
        ApplyFilter(&dib, FILTER_MEDIAN);
    EXPECT_TRUE(SameFrames(DecodedFrames(strOutput), expected));
}

// A copy is, byte for byte, the file the program's Save writes from the frames it loads: from
// our own writer's video, from 24-bit frames that carry a colour table and a dropped frame, and
// from videos FFmpeg made, intra-only and with B-frames, at a width that pads every row.
TEST_F(MendoBatch, ACopyIsTheFileSaveWrites)
{
    testavi::AviDescription withColours;
    withColours.bih = testavi::RgbHeader(5, 4, 24);
    withColours.bih.biClrUsed = 2;
    withColours.colors = testavi::GrayColors(2);
    withColours.frames = {testavi::Pattern(5, 4, 24, 0), {}, testavi::Pattern(5, 4, 24, 1)};
    const std::string strColours = m_dir.File("colours.avi");
    ASSERT_TRUE(testavi::WriteFile(strColours, testavi::BuildAvi(withColours)));
    std::vector<std::string> inputs = {m_strInput, strColours};
    if (HaveProgram("ffmpeg")) {
        for (const std::vector<std::string>& codec :
             {std::vector<std::string>{"-c:v", "mjpeg"}, {"-c:v", "libx264", "-bf", "2", "-pix_fmt", "yuv420p"}}) {
            const std::string strInput = m_dir.File(codec[1] + ".avi");
            std::vector<std::string> command = {"ffmpeg", "-v", "error", "-f", "lavfi", "-i",
                                                "testsrc=size=34x18:rate=25", "-frames:v", "12"};
            command.insert(command.end(), codec.begin(), codec.end());
            command.push_back(strInput);
            const ProcessResult made = RunProcess(command);
            ASSERT_EQ(made.nStatus, 0) << made.strErr;
            inputs.push_back(strInput);
        }
    }
    for (const std::string& strInput : inputs) {
        SCOPED_TRACE(strInput);
        const CFrameList loaded = DecodedFrames(strInput);
        ASSERT_FALSE(loaded.empty());
        const std::string strSaved = m_dir.File("saved.avi");
        {
            BoxRecorder boxes;
            ASSERT_TRUE(SaveFrames(strSaved.c_str(), loaded).bOk);
        }
        const std::string strCopy = m_dir.File("copy.avi");
        const ProcessResult result = RunBatch({"-y", strInput, strCopy});
        ASSERT_EQ(result.nStatus, 0) << result.strErr;
        EXPECT_EQ(ReadFile(strCopy), ReadFile(strSaved));
    }
}

// An output that is one of the inputs is never written, whatever the options say and whichever
// name leads to it: the input stays as it was, and one line says why before anything is read.
TEST_F(MendoBatch, AnOutputThatIsAnInputIsRefused)
{
    const std::vector<std::uint8_t> original = ReadFile(m_strInput);
    ASSERT_EQ(::link(m_strInput.c_str(), m_dir.File("hardlink.avi").c_str()), 0);
    ASSERT_EQ(::symlink(m_strInput.c_str(), m_dir.File("symlink.avi").c_str()), 0);
    ASSERT_EQ(::mkdir(m_dir.File("sub").c_str(), 0700), 0);
    const std::string strVia = m_dir.Path() + "/sub/../input.avi";
    const struct Case {
        std::vector<std::string> args;
        std::string strRefused;  // the output named in the line
    } cases[] = {
        {{m_strInput, m_strInput}, m_strInput},
        {{"-y", m_strInput, m_strInput}, m_strInput},
        {{"-n", m_strInput, m_strInput}, m_strInput},
        {{"-y", "--filter", "invert", m_strInput, strVia}, strVia},
        {{"-y", m_strInput, m_dir.File("hardlink.avi")}, m_dir.File("hardlink.avi")},
        {{"-y", m_strInput, m_dir.File("symlink.avi")}, m_dir.File("symlink.avi")},
        // Many inputs into their own folder.
        {{"-y", "-o", m_dir.Path(), m_strInput}, m_strInput},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        const ProcessResult result = RunBatch(c.args);
        EXPECT_EQ(result.nStatus, 1);
        const std::string strLine =
            "mendo-batch: " + c.strRefused + " is one of the inputs, which are never replaced: give the output another name\n";
        EXPECT_EQ(result.strErr.substr(0, strLine.size()), strLine);
        EXPECT_EQ(ReadFile(m_strInput), original);
    }
    EXPECT_EQ(m_dir.Names(), (std::vector<std::string>{"hardlink.avi", "input.avi", "sub", "symlink.avi"}));
}

// Runs of mendo-batch side by side, as a folder of videos is run in parallel: each makes its own
// output, and two writing the same target both succeed, leaving one of their outputs whole.
TEST_F(MendoBatch, TwoRunsAtOnce)
{
    // Large enough that the two runs overlap.
    const std::string strFirst = m_dir.File("first.avi");
    const std::string strSecond = m_dir.File("second.avi");
    {
        BoxRecorder boxes;
        ASSERT_TRUE(SaveFrames(strFirst.c_str(), MakeFrames(200, 150, 40)).bOk);
        ASSERT_TRUE(SaveFrames(strSecond.c_str(), MakeFrames(201, 100, 30)).bOk);
    }
    const std::vector<std::string> firstJob = {"-y", "--filter", "gray", strFirst};
    const std::vector<std::string> secondJob = {"-y", "--filter", "invert", strSecond};
    auto WithTarget = [](std::vector<std::string> job, const std::string& strTarget) {
        job.push_back(strTarget);
        return job;
    };
    // What each job writes when it runs alone.
    ASSERT_EQ(RunBatch(WithTarget(firstJob, m_dir.File("first-alone.avi"))).nStatus, 0);
    ASSERT_EQ(RunBatch(WithTarget(secondJob, m_dir.File("second-alone.avi"))).nStatus, 0);
    const std::vector<std::uint8_t> firstAlone = ReadFile(m_dir.File("first-alone.avi"));
    const std::vector<std::uint8_t> secondAlone = ReadFile(m_dir.File("second-alone.avi"));
    ASSERT_NE(firstAlone, secondAlone);

    auto RunBoth = [&](const std::string& strFirstTarget, const std::string& strSecondTarget) {
        ProcessResult first, second;
        std::thread other([&] { second = RunBatch(WithTarget(secondJob, strSecondTarget)); });
        first = RunBatch(WithTarget(firstJob, strFirstTarget));
        other.join();
        EXPECT_EQ(first.nStatus, 0) << first.strErr;
        EXPECT_EQ(second.nStatus, 0) << second.strErr;
    };
    {
        SCOPED_TRACE("different targets");
        RunBoth(m_dir.File("first-out.avi"), m_dir.File("second-out.avi"));
        EXPECT_EQ(ReadFile(m_dir.File("first-out.avi")), firstAlone);
        EXPECT_EQ(ReadFile(m_dir.File("second-out.avi")), secondAlone);
    }
    for (int nRound = 0; nRound < 3; ++nRound) {
        SCOPED_TRACE("the same target, round " + std::to_string(nRound));
        const std::string strTarget = m_dir.File("same.avi");
        RunBoth(strTarget, strTarget);
        // The later rename wins with a whole file: never a mix, never a part.
        const std::vector<std::uint8_t> result = ReadFile(strTarget);
        EXPECT_TRUE(result == firstAlone || result == secondAlone) << result.size() << " bytes";
    }
    EXPECT_EQ(m_dir.Names(), (std::vector<std::string>{"first-alone.avi", "first-out.avi", "first.avi", "input.avi",
                                                       "same.avi", "second-alone.avi", "second-out.avi", "second.avi"}))
        << "no temporary file is left";
}

// Failures exit with 1 and their error line; the target stays as it was.
TEST_F(MendoBatch, FailuresExitWithOneAndTheirErrorLine)
{
    WriteFile(m_dir.File("notavi.avi"), {'n', 'o', 't', ' ', 'a', 'n', ' ', 'A', 'V', 'I'});
    WriteFile(m_dir.File("old.avi"), {'o', 'l', 'd'});
    testavi::AviDescription shortThird;
    shortThird.bih = testavi::RgbHeader(4, 2, 24);
    shortThird.frames = {testavi::Pattern(4, 2, 24, 0), testavi::Pattern(4, 2, 24, 1), testavi::Bytes(5, 0),
                         testavi::Pattern(4, 2, 24, 3)};
    testavi::WriteFile(m_dir.File("short.avi"), testavi::BuildAvi(shortThird));
    ASSERT_EQ(::mkdir(m_dir.File("folder.avi").c_str(), 0700), 0);
    // The line is the box's text, then which file and what was wrong.
    struct Case {
        std::vector<std::string> args;
        const char* pszText;
        std::string strFailing;  // the file the reason names
        const char* pszReason;
    };
    const Case cases[] = {
        {{"-y", m_dir.File("missing.avi"), m_dir.File("old.avi")}, "Error: AviFileOpenRead", m_dir.File("missing.avi"),
         "there is no such file"},
        {{"-y", m_dir.File("notavi.avi"), m_dir.File("old.avi")}, "Error: AviFileOpenRead", m_dir.File("notavi.avi"),
         "not an AVI file (it starts with 'not ')"},
        {{m_strInput, m_dir.File("nofolder/out.avi")}, "Error: AVIFileOpenWrite", m_dir.File("nofolder/out.avi"),
         "its folder does not exist"},
        {{m_strInput, m_dir.File("folder.avi")}, "Error: AVIFileOpenWrite", m_dir.File("folder.avi"), "it is a folder"},
        // Two frames are written before the third cannot be read: the target still keeps its content.
        {{"-y", m_dir.File("short.avi"), m_dir.File("old.avi")}, "Error: AVIStreamGetFrame", m_dir.File("short.avi"),
         "frame 3 of 4 cannot be decoded"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        const ProcessResult result = RunBatch(c.args);
        EXPECT_EQ(result.nStatus, 1);
        EXPECT_EQ(result.strErr, "mendo-batch: " + std::string(c.pszText) + ": " + c.strFailing + ": " + c.pszReason + "\n");
        EXPECT_TRUE(result.strOut.empty());
    }
    EXPECT_EQ(ReadFile(m_dir.File("old.avi")), (std::vector<std::uint8_t>{'o', 'l', 'd'}));
    EXPECT_EQ(m_dir.Names(), (std::vector<std::string>{"folder.avi", "input.avi", "notavi.avi", "old.avi", "short.avi"}));
}

// A name with a newline or an escape sequence in it reaches standard error quoted, its control
// bytes written out, so it can neither split the line nor drive the terminal.
TEST_F(MendoBatch, NamesInItsLinesAreQuoted)
{
    const std::string strDir = m_dir.Path();
    const struct Case {
        std::vector<std::string> args;
        int nStatus;
        std::string strErr;
    } cases[] = {
        {{strDir + "/miss\ning\x1B[31m.avi", m_dir.File("out.avi")},
         1,
         "mendo-batch: Error: AviFileOpenRead: '" + strDir + "/miss'$'\\n''ing'$'\\033''[31m.avi': there is no such file\n"},
        {{m_strInput, strDir + "/no\tfolder/out.avi"},
         1,
         "mendo-batch: Error: AVIFileOpenWrite: '" + strDir + "/no'$'\\t''folder/out.avi': its folder does not exist\n"},
        {{m_strInput, "out\n.txt"},
         2,
         "mendo-batch: 'out'$'\\n''.txt': the output's name must end in .avi, as it is written as an AVI\n"
         "Try 'mendo-batch --help'.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        const ProcessResult result = RunBatch(c.args);
        EXPECT_EQ(result.nStatus, c.nStatus);
        EXPECT_EQ(result.strErr, c.strErr);
    }
}

// How a run on a terminal is set up.
struct TerminalRun {
    std::optional<rlim_t> nFileSizeLimit;  // the largest file the process may write
    unsigned short nColumns = 80;          // the terminal's width
    const char* pszTerm = "xterm";         // TERM; null: not set
    bool bStdinIsTerminal = false;         // else standard input is /dev/null
    bool bStderrIsTerminal = true;         // else standard error is /dev/null, as a log
    std::string strTyped;                  // typed on the terminal's keyboard before the run
};

// Runs mendo-batch with its standard error on a terminal; what the terminal received, or nothing
// when this machine offers no pseudo-terminal.
std::optional<std::string> RunOnTerminal(const std::vector<std::string>& args, int* pnStatus,
                                         const TerminalRun& run = {})
{
    *pnStatus = -1;
    const int nMaster = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (nMaster < 0)
        return std::nullopt;
    const winsize size{24, run.nColumns, 0, 0};
    if (::grantpt(nMaster) != 0 || ::unlockpt(nMaster) != 0 || ::ioctl(nMaster, TIOCSWINSZ, &size) != 0) {
        ::close(nMaster);
        return std::nullopt;
    }
    const std::string strSlave = ::ptsname(nMaster);
    std::vector<char*> argv = {const_cast<char*>(MENDO_BATCH_PATH)};
    for (const std::string& str : args)
        argv.push_back(const_cast<char*>(str.c_str()));
    argv.push_back(nullptr);

    const pid_t pid = ::fork();
    if (pid == 0) {
        const int nSlave = ::open(strSlave.c_str(), O_RDWR | O_NOCTTY);
        const int nNull = ::open("/dev/null", O_RDWR);
        if (nSlave < 0 || nNull < 0)
            ::_exit(127);
        ::dup2(run.bStdinIsTerminal ? nSlave : nNull, 0);
        ::dup2(nNull, 1);
        ::dup2(run.bStderrIsTerminal ? nSlave : nNull, 2);
        if (run.nFileSizeLimit) {
            const rlimit limit{*run.nFileSizeLimit, *run.nFileSizeLimit};
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
                ::_exit(127);
        }
        if (run.pszTerm)
            ::setenv("TERM", run.pszTerm, 1);
        else
            ::unsetenv("TERM");
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    // The line discipline keeps what is typed until the program reads it.
    if (!run.strTyped.empty() && ::write(nMaster, run.strTyped.data(), run.strTyped.size()) < 0)
        ADD_FAILURE() << "cannot type on the terminal";
    std::string strTerminal;
    char buf[4096];
    for (;;) {
        const ssize_t n = avifile::RetryInterrupted([&] { return ::read(nMaster, buf, sizeof(buf)); });
        if (n <= 0)
            break;  // EIO once the child has closed the terminal
        strTerminal.append(buf, std::size_t(n));
    }
    int nStatus = 0;
    ::waitpid(pid, &nStatus, 0);
    ::close(nMaster);
    if (WIFEXITED(nStatus))
        *pnStatus = WEXITSTATUS(nStatus);
    return strTerminal;
}

// On a terminal one bar on standard error follows the frames through, and ends complete on a
// line of its own.
TEST_F(MendoBatch, ProgressIsDrawnOnATerminal)
{
    int nStatus = -1;
    const auto terminal = RunOnTerminal({m_strInput, m_dir.File("out.avi")}, &nStatus);
    if (!terminal)
        GTEST_SKIP() << "no pseudo-terminal";
    const std::string& strTerminal = *terminal;
    EXPECT_EQ(nStatus, 0) << strTerminal;
    const std::size_t nBar = strTerminal.find("Filtering [");
    ASSERT_NE(nBar, std::string::npos) << strTerminal;
    const std::size_t nDone = strTerminal.find("100% 3/3 frames, in 0:0", nBar);
    ASSERT_NE(nDone, std::string::npos) << strTerminal;
    EXPECT_NE(strTerminal.find("\r\n", nDone), std::string::npos) << strTerminal;
}

// The bar fits the terminal: every drawing of it leaves the last column empty (so it never
// wraps), a wide terminal gets a wide bar, and each says the frames done of all and the time left.
TEST_F(MendoBatch, ProgressFitsTheTerminalWidth)
{
    for (const unsigned short nColumns : {40, 200}) {
        SCOPED_TRACE(nColumns);
        int nStatus = -1;
        TerminalRun run;
        run.nColumns = nColumns;
        const auto terminal = RunOnTerminal({"-y", m_strInput, m_dir.File("out.avi")}, &nStatus, run);
        if (!terminal)
            GTEST_SKIP() << "no pseudo-terminal";
        EXPECT_EQ(nStatus, 0) << *terminal;
        // Each drawing starts with a carriage return and ends by erasing the rest of the line.
        std::vector<std::string> drawings;
        std::size_t nAt = 0;
        while ((nAt = terminal->find('\r', nAt)) != std::string::npos) {
            const std::size_t nEnd = terminal->find("\033[K", nAt);
            if (nEnd == std::string::npos)
                break;
            drawings.push_back(terminal->substr(nAt + 1, nEnd - nAt - 1));
            nAt = nEnd;
        }
        ASSERT_GE(drawings.size(), 2u) << *terminal;
        for (const std::string& strDrawing : drawings) {
            EXPECT_LT(strDrawing.size(), std::size_t(nColumns)) << strDrawing;
            EXPECT_EQ(strDrawing.find('\n'), std::string::npos) << strDrawing;
        }
        EXPECT_NE(drawings.front().find("0/3"), std::string::npos) << drawings.front();
        EXPECT_NE(drawings.front().find(" left"), std::string::npos) << drawings.front();
        EXPECT_NE(drawings.back().find("100% 3/3"), std::string::npos) << drawings.back();
        EXPECT_NE(drawings.back().find(", in 0:0"), std::string::npos) << drawings.back();
        if (nColumns == 200) {
            EXPECT_EQ(drawings.back().size(), 199u) << "the bar takes the width: " << drawings.back();
            EXPECT_NE(drawings.back().find("[" + std::string(150, '#')), std::string::npos) << drawings.back();
        }
    }
}

// A target that cannot be created is found before any frame is read: its error is all there is.
// No progress is drawn, so no frame was read, before the target is refused.
TEST_F(MendoBatch, UncreatableTargetIsFoundBeforeReading)
{
    const struct Case {
        std::string strTarget;
        const char* pszReason;
    } cases[] = {
        {m_dir.File("nofolder/out.avi"), "its folder does not exist"},
        {m_dir.File(std::string(252, 'y') + ".avi"), "its name is too long"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszReason);
        int nStatus = -1;
        const auto terminal = RunOnTerminal({m_strInput, c.strTarget}, &nStatus);
        if (!terminal)
            GTEST_SKIP() << "no pseudo-terminal";
        EXPECT_EQ(nStatus, 1) << *terminal;
        // The terminal turns each newline into CR LF.
        EXPECT_EQ(*terminal, "mendo-batch: Error: AVIFileOpenWrite: " + c.strTarget + ": " + c.pszReason + "\r\n");
    }
}

// An error during the bar (a disk that fills up while frames are written) starts a line of its
// own, and the target keeps its old content.
TEST_F(MendoBatch, ErrorOnATerminalStartsItsOwnLine)
{
    // Frames too large for the writer's buffer go to the file one by one as they come.
    const std::string strInput = m_dir.File("large.avi");
    {
        BoxRecorder boxes;
        ASSERT_TRUE(SaveFrames(strInput.c_str(), MakeFrames(200, 120, 3)).bOk);
    }
    const std::string strOutput = m_dir.File("out.avi");
    WriteFile(strOutput, {'o', 'l', 'd'});
    int nStatus = -1;
    TerminalRun run;
    run.nFileSizeLimit = rlim_t(128) << 10;
    const auto terminal = RunOnTerminal({"-y", strInput, strOutput}, &nStatus, run);
    if (!terminal)
        GTEST_SKIP() << "no pseudo-terminal";
    const std::string& strTerminal = *terminal;
    EXPECT_EQ(nStatus, 1) << strTerminal;
    EXPECT_EQ(strTerminal.rfind("\rFiltering [", 0), 0u) << strTerminal;
    EXPECT_NE(strTerminal.find("\nmendo-batch: Error: AVIStreamWrite: " + strOutput +
                               ": it cannot be written: the file would pass the largest size allowed\r\n"),
              std::string::npos)
        << strTerminal;
    EXPECT_EQ(ReadFile(strOutput), (std::vector<std::uint8_t>{'o', 'l', 'd'}));
    EXPECT_EQ(m_dir.Names(), (std::vector<std::string>{"input.avi", "large.avi", "out.avi"}));
}

// A disk that fills up (here the file size limit) reads the same whatever the codec and wherever
// the file stands: small frames wait in the writer's buffer and an encoder holds frames back, so
// the limit may be passed by a frame's write or only as the file is completed; either way the run
// ends with 1 and the one line of a frame that cannot be written, and the target stays.
TEST_F(MendoBatch, AFileThatCannotBeWrittenSaysSoTheSameWayWhateverTheCodec)
{
    for (const char* pszCodec : {"raw", "ffv1", "utvideo"}) {
        SCOPED_TRACE(pszCodec);
        const std::string strReference = m_dir.File(std::string("reference-") + pszCodec + ".avi");
        ASSERT_EQ(RunBatch({"--codec", pszCodec, m_strInput, strReference}).nStatus, 0);
        const auto nFullSize = ReadFile(strReference).size();
        for (const rlim_t nLimit : {rlim_t(nFullSize / 2), rlim_t(nFullSize - 10)}) {
            SCOPED_TRACE(nLimit);
            const std::string strOutput = m_dir.File("out.avi");
            WriteFile(strOutput, {'o', 'l', 'd'});
            int nStatus = -1;
            TerminalRun run;
            run.nFileSizeLimit = nLimit;
            const auto terminal = RunOnTerminal({"-y", "--codec", pszCodec, m_strInput, strOutput}, &nStatus, run);
            if (!terminal)
                GTEST_SKIP() << "no pseudo-terminal";
            EXPECT_EQ(nStatus, 1) << *terminal;
            EXPECT_NE(terminal->find("mendo-batch: Error: AVIStreamWrite: " + strOutput +
                                     ": it cannot be written: the file would pass the largest size allowed\r\n"),
                      std::string::npos)
                << *terminal;
            EXPECT_EQ(ReadFile(strOutput), (std::vector<std::uint8_t>{'o', 'l', 'd'}));
        }
    }
}

// An output that exists is replaced only when the user says so: -y replaces it, -n keeps it and
// goes on, a terminal is asked (only y replaces it), and without a terminal the run is refused
// with one line, before the input is read (a missing input says nothing).
TEST_F(MendoBatch, AnOutputThatExistsIsReplacedOnlyWhenAsked)
{
    CFrameList inverted = DecodedFrames(m_strInput);
    for (CDib& dib : inverted)
        ApplyFilter(&dib, FILTER_INVERT);
    const std::vector<std::uint8_t> kOld = {'o', 'l', 'd'};
    const std::string strOutput = m_dir.File("out.avi");
    const std::string strMissing = m_dir.File("missing.avi");
    const std::string strQuestion = "mendo-batch: " + strOutput + " exists. Overwrite? [y/N] ";
    enum class Stdin { None, Terminal };
    const struct Case {
        const char* pszName;
        std::vector<std::string> options;
        bool bMissingInput;
        Stdin stdinKind;
        std::string strTyped;
        int nStatus;
        bool bReplaced;
        std::string strLine;  // the line that says what became of the output ("": none)
        bool bAsked;
    } cases[] = {
        {"no terminal", {}, false, Stdin::None, "", 1, false,
         strOutput + " exists; not overwritten (give -y to replace it, or -n to keep it and go on)", false},
        {"no terminal, input missing", {}, true, Stdin::None, "", 1, false,
         strOutput + " exists; not overwritten (give -y to replace it, or -n to keep it and go on)", false},
        {"-y", {"-y"}, false, Stdin::None, "", 0, true, "", false},
        {"--overwrite", {"--overwrite"}, false, Stdin::Terminal, "n\n", 0, true, "", false},
        {"-n", {"-n"}, false, Stdin::None, "", 0, false, strOutput + " exists; kept as it is (-n)", false},
        {"--no-overwrite, input missing", {"--no-overwrite"}, true, Stdin::Terminal, "y\n", 0, false,
         strOutput + " exists; kept as it is (-n)", false},
        {"terminal, y", {}, false, Stdin::Terminal, "y\n", 0, true, "", true},
        {"terminal, yes", {}, false, Stdin::Terminal, "yes\n", 0, true, "", true},
        {"terminal, n", {}, false, Stdin::Terminal, "n\n", 1, false, strOutput + " exists; not overwritten", true},
        {"terminal, just Enter", {}, false, Stdin::Terminal, "\n", 1, false, strOutput + " exists; not overwritten",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        WriteFile(strOutput, kOld);
        std::vector<std::string> args = c.options;
        args.insert(args.end(), {"--filter", "invert", c.bMissingInput ? strMissing : m_strInput, strOutput});
        TerminalRun run;
        run.bStdinIsTerminal = c.stdinKind == Stdin::Terminal;
        run.strTyped = c.strTyped;
        int nStatus = -1;
        const auto terminal = RunOnTerminal(args, &nStatus, run);
        if (!terminal)
            GTEST_SKIP() << "no pseudo-terminal";
        EXPECT_EQ(nStatus, c.nStatus) << *terminal;
        if (c.bReplaced)
            EXPECT_TRUE(SameFrames(DecodedFrames(strOutput), inverted)) << *terminal;
        else
            EXPECT_EQ(ReadFile(strOutput), kOld) << *terminal;
        EXPECT_EQ(terminal->find(strQuestion) != std::string::npos, c.bAsked) << *terminal;
        if (!c.strLine.empty()) {
            EXPECT_NE(terminal->find("mendo-batch: " + c.strLine + "\r\n"), std::string::npos) << *terminal;
            // Nothing was read: no progress, no error about the input.
            EXPECT_EQ(terminal->find("Filtering"), std::string::npos) << *terminal;
            EXPECT_EQ(terminal->find("Error"), std::string::npos) << *terminal;
        }
        if (c.stdinKind == Stdin::None && c.nStatus == 1) {
            // Without a terminal to ask, the refusal is all there is, on standard error.
            EXPECT_EQ(*terminal, "mendo-batch: " + c.strLine + "\r\n");
        }
    }
    // Typed on a terminal while standard error goes to a log: no question that nobody would see
    // is asked, so nothing is read from the keyboard, and the output stays.
    {
        WriteFile(strOutput, kOld);
        TerminalRun run;
        run.bStdinIsTerminal = true;
        run.bStderrIsTerminal = false;
        run.strTyped = "y\n";
        int nStatus = -1;
        ASSERT_TRUE(RunOnTerminal({m_strInput, strOutput}, &nStatus, run));
        EXPECT_EQ(nStatus, 1);
        EXPECT_EQ(ReadFile(strOutput), kOld);
    }
    // No terminal anywhere, as under a batch system: the same one line, and nothing else.
    WriteFile(strOutput, kOld);
    const ProcessResult piped = RunBatch({m_strInput, strOutput});
    EXPECT_EQ(piped.nStatus, 1);
    EXPECT_EQ(piped.strErr, "mendo-batch: " + strOutput +
                                " exists; not overwritten (give -y to replace it, or -n to keep it and go on)\n");
    EXPECT_EQ(ReadFile(strOutput), kOld);
    EXPECT_EQ(RunBatch({"-y", "-n", m_strInput, strOutput}).nStatus, 2) << "-y and -n contradict each other";
    EXPECT_EQ(m_dir.Names(), (std::vector<std::string>{"input.avi", "out.avi"}));
}

// An output that was not there when the run looked is still not replaced when another program
// makes a file of that name while the video is written: the run is stopped (SIGSTOP) while its
// temporary file is there and the target is not, the other file is made, and the run goes on.
// Without -y, and with -n, the other file stays byte for byte and the input fails; -y replaces
// it. A join's output follows the same rules. No temporary file is left either way.
TEST_F(MendoBatch, AnOutputThatAppearsWhileWrittenIsReplacedOnlyWithY)
{
    const std::string strVideo = m_dir.File("video.avi");
    {
        // Large enough that its last steps, the flush to disk above all, take a while.
        BoxRecorder boxes;
        ASSERT_TRUE(SaveFrames(strVideo.c_str(), MakeFrames(320, 240, 120)).bOk);
    }
    const std::string strOutput = m_dir.File("out.avi");
    TempDir logDir;
    const std::string strLog = logDir.File("stderr.log");
    const std::vector<std::uint8_t> kOther = {'a', 'n', 'o', 't', 'h', 'e', 'r', '\n'};
    const std::string strRefused = "mendo-batch: Error: AVIFileRelease: " + strOutput +
                                   ": it appeared while the output was being written; not overwritten (give -y to "
                                   "replace it)\n";
    const std::vector<std::string> filter = {"--filter", "invert", strVideo, strOutput};
    const std::vector<std::string> join = {"--join", strVideo, strVideo, strOutput};
    const struct Case {
        const char* pszName;
        std::vector<std::string> options;
        const std::vector<std::string>& job;
        int nStatus;
        bool bReplaced;
    } cases[] = {
        {"no -y or -n", {}, filter, 1, false},
        {"-n", {"-n"}, filter, 1, false},
        {"-y", {"-y"}, filter, 0, true},
        {"--join, no -y or -n", {}, join, 1, false},
        {"--join, -n", {"--no-overwrite"}, join, 1, false},
        {"--join, -y", {"--overwrite"}, join, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        std::vector<std::string> args{MENDO_BATCH_PATH};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.insert(args.end(), c.job.begin(), c.job.end());
        // What the job writes when nothing is in its way.
        ::unlink(strOutput.c_str());
        std::vector<std::string> alone(args.begin() + 1, args.end());
        ASSERT_EQ(RunBatch(alone).nStatus, 0);
        const std::vector<std::uint8_t> written = ReadFile(strOutput);
        ASSERT_EQ(::unlink(strOutput.c_str()), 0);

        bool bCaught = false;
        int nWait = -1;
        // The run can reach its rename before it is stopped: then it is tried again.
        for (int nTry = 0; nTry < 5 && !bCaught; ++nTry) {
            ::unlink(strOutput.c_str());
            std::vector<char*> argv;
            for (std::string& str : args)
                argv.push_back(str.data());
            argv.push_back(nullptr);
            posix_spawn_file_actions_t actions;
            posix_spawn_file_actions_init(&actions);
            posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
            posix_spawn_file_actions_addopen(&actions, 2, strLog.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            pid_t pid = -1;
            ASSERT_EQ(::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
            posix_spawn_file_actions_destroy(&actions);
            auto Temporary = [&] {
                for (const std::string& strName : m_dir.Names()) {
                    if (strName.rfind(".out.avi.mendora-unfinished-", 0) == 0)
                        return true;
                }
                return false;
            };
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            bool bEnded = false;
            while (!Temporary() && std::chrono::steady_clock::now() < deadline && !bEnded) {
                bEnded = ::waitpid(pid, &nWait, WNOHANG) == pid;
                ::usleep(200);
            }
            if (bEnded)
                continue;
            if (::kill(pid, SIGSTOP) == 0 && ::waitpid(pid, &nWait, WUNTRACED) == pid && WIFSTOPPED(nWait) &&
                Temporary()) {
                // The temporary file is there and the run is stopped: it has not put its file in
                // place, unless a link already gave it the name (then the file below is refused).
                const int fd = ::open(strOutput.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
                if (fd >= 0) {
                    EXPECT_EQ(::write(fd, kOther.data(), kOther.size()), ssize_t(kOther.size()));
                    ::close(fd);
                    bCaught = true;
                }
            }
            ::kill(pid, SIGCONT);
            while (::waitpid(pid, &nWait, 0) == pid && !WIFEXITED(nWait) && !WIFSIGNALED(nWait)) {
            }
        }
        ASSERT_TRUE(bCaught) << "the run was never stopped before its rename";
        const std::vector<std::uint8_t> log = ReadFile(strLog);
        const std::string strErr(log.begin(), log.end());
        ASSERT_TRUE(WIFEXITED(nWait)) << strErr;
        EXPECT_EQ(WEXITSTATUS(nWait), c.nStatus) << strErr;
        EXPECT_EQ(ReadFile(strOutput), c.bReplaced ? written : kOther) << strErr;
        if (c.bReplaced)
            EXPECT_EQ(strErr.find("Error"), std::string::npos) << strErr;
        else
            EXPECT_NE(strErr.find(strRefused), std::string::npos) << strErr;
        EXPECT_EQ(m_dir.Names(), (std::vector<std::string>{"input.avi", "out.avi", "video.avi"})) << strErr;
    }
}

// A terminal that takes no escape codes (TERM dumb, or none named) gets the bar drawn over with
// carriage returns and spaces, never an escape code.
TEST_F(MendoBatch, ADumbTerminalGetsNoEscapeCodes)
{
    for (const char* pszTerm : {"dumb", static_cast<const char*>(nullptr)}) {
        SCOPED_TRACE(pszTerm ? pszTerm : "no TERM");
        TerminalRun run;
        run.pszTerm = pszTerm;
        int nStatus = -1;
        const auto terminal = RunOnTerminal({"-y", m_strInput, m_dir.File("out.avi")}, &nStatus, run);
        if (!terminal)
            GTEST_SKIP() << "no pseudo-terminal";
        EXPECT_EQ(nStatus, 0) << *terminal;
        EXPECT_EQ(terminal->find('\033'), std::string::npos) << *terminal;
        EXPECT_EQ(terminal->rfind("\rFiltering [", 0), 0u) << *terminal;
        EXPECT_NE(terminal->find("100% 3/3 frames, in 0:0"), std::string::npos) << *terminal;
    }
}

// A join writes its output by the same rules: an output that exists only with -y, never over one
// of its parts.
TEST_F(MendoBatch, AJoinReplacesNothingUnasked)
{
    const std::string strPart = m_dir.File("part.avi");
    ASSERT_EQ(RunBatch({"--filter", "gray", m_strInput, strPart}).nStatus, 0);
    const std::vector<std::uint8_t> part = ReadFile(strPart);
    const std::string strJoined = m_dir.File("joined.avi");
    WriteFile(strJoined, {'o', 'l', 'd'});
    const ProcessResult refused = RunBatch({"--join", strPart, strPart, strJoined});
    EXPECT_EQ(refused.nStatus, 1);
    EXPECT_EQ(refused.strErr, "mendo-batch: " + strJoined +
                                  " exists; not overwritten (give -y to replace it, or -n to keep it and go on)\n");
    EXPECT_EQ(ReadFile(strJoined), (std::vector<std::uint8_t>{'o', 'l', 'd'}));
    const ProcessResult ontoPart = RunBatch({"-y", "--join", m_strInput, strPart, strPart});
    EXPECT_EQ(ontoPart.nStatus, 1);
    EXPECT_NE(ontoPart.strErr.find(strPart + " is one of the inputs"), std::string::npos) << ontoPart.strErr;
    EXPECT_EQ(ReadFile(strPart), part);
    const ProcessResult joined = RunBatch({"-y", "--join", strPart, strPart, strJoined});
    EXPECT_EQ(joined.nStatus, 0) << joined.strErr;
    EXPECT_EQ(DecodedFrames(strJoined).size(), 6u);
}

} // namespace
