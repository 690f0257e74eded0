// mendo-batch over many videos, as a batch system runs it: into a folder, from a list, in shares;
// every input tried; lines for a log; the processors it is given.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <regex>
#include <set>
#include <gtest/gtest.h>

#include "tests/writer/save_steps.h"
#include "tests/tools/batchtest.h"
#include "tests/writer/writer_support.h"

extern char** environ;

using namespace writertest;
using namespace batchtest;

namespace {

// Names a shell or a list would trip over.
const std::vector<std::string> kNames = {"plain.avi", "with space.avi", "-dash.avi", "quote'\"d.avi",
                                         "\xC3\xBCn\xC3\xAF""c\xC3\xB6""de.avi", "tab\tin.avi"};

class BatchMany : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(::mkdir(m_dir.File("in").c_str(), 0700), 0);
        ASSERT_EQ(::mkdir(m_dir.File("out").c_str(), 0700), 0);
        ASSERT_EQ(::mkdir(m_dir.File("ref").c_str(), 0700), 0);
        BoxRecorder boxes;
        for (std::size_t i = 0; i < kNames.size(); ++i) {
            // Sizes of their own, so that no output can pass for another's.
            ASSERT_TRUE(SaveFrames(In(kNames[i]).c_str(), MakeFrames(DWORD(5 + i), DWORD(3 + i % 3), int(2 + i))).bOk);
        }
    }
    std::string In(const std::string& strName) const { return m_dir.File("in/" + strName); }
    std::string Out(const std::string& strName) const { return m_dir.File("out/" + strName); }
    // What one run of the input alone writes.
    std::vector<std::uint8_t> Alone(const std::string& strName, const std::vector<std::string>& options) const
    {
        const std::string strRef = m_dir.File("ref/" + strName);
        std::vector<std::string> args = options;
        args.insert(args.end(), {"-y", "--", In(strName), strRef});
        const ProcessResult result = RunBatch(args);
        EXPECT_EQ(result.nStatus, 0) << result.strErr;
        return ReadFile(strRef);
    }
    std::vector<std::string> Outputs() const
    {
        std::vector<std::string> names;
        for (const std::string& strName : TempDirNames(m_dir.File("out")))
            names.push_back(strName);
        return names;
    }
    static std::vector<std::string> TempDirNames(const std::string& strDir)
    {
        std::vector<std::string> names;
        const ProcessResult ls = RunProcess({"find", strDir, "-mindepth", "1", "-maxdepth", "1", "-printf", "%f\\0"});
        std::string strName;
        for (char c : ls.strOut) {
            if (c)
                strName += c;
            else
                names.push_back(std::exchange(strName, std::string()));
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    TempDir m_dir;
};

// Every input is tried, a broken one among them: each good one is what a run of it alone writes,
// the exit status is 1, and the closing line counts them, with the failure and its reason.
TEST_F(BatchMany, EveryInputIsTriedAndTheFailuresListed)
{
    WriteFile(In("broken.avi"), {'n', 'o', 't', ' ', 'a', 'n', ' ', 'A', 'V', 'I'});
    std::vector<std::string> args = {"--filter", "median", "-o", m_dir.File("out"), "--"};
    // The broken one in the middle: those after it are still done.
    for (std::size_t i = 0; i < kNames.size(); ++i) {
        args.push_back(In(kNames[i]));
        if (i == 2)
            args.push_back(In("broken.avi"));
    }
    const ProcessResult result = RunBatch(args);
    EXPECT_EQ(result.nStatus, 1) << result.strErr;
    std::vector<std::string> expected = kNames;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Outputs(), expected);
    for (const std::string& strName : kNames)
        EXPECT_EQ(ReadFile(Out(strName)), Alone(strName, {"--filter", "median"})) << strName;
    const std::string strBroken = In("broken.avi");
    const std::string strReason = "Error: AviFileOpenRead: " + strBroken + ": not an AVI file (it starts with 'not ')";
    EXPECT_NE(result.strErr.find("mendo-batch: " + strReason + "\n"), std::string::npos) << result.strErr;
    const std::string strClosing =
        "mendo-batch: " + std::to_string(kNames.size()) + " of " + std::to_string(kNames.size() + 1) +
        " done, 1 failed\nmendo-batch:   " + strBroken + ": " + strReason + "\n";
    ASSERT_GE(result.strErr.size(), strClosing.size());
    EXPECT_EQ(result.strErr.substr(result.strErr.size() - strClosing.size()), strClosing) << result.strErr;

    // Run again: every output exists. Without -y or -n each is refused (and counted), with -n each
    // is kept and the run succeeds, with -y each is written again.
    const ProcessResult refused = RunBatch({"-o", m_dir.File("out"), "--", In(kNames[0]), In(kNames[1])});
    EXPECT_EQ(refused.nStatus, 1);
    EXPECT_NE(refused.strErr.find("mendo-batch: 0 of 2 done, 2 failed\n"), std::string::npos) << refused.strErr;
    const ProcessResult kept = RunBatch({"-n", "-o", m_dir.File("out"), "--", In(kNames[0]), In(kNames[1])});
    EXPECT_EQ(kept.nStatus, 0);
    EXPECT_NE(kept.strErr.find("mendo-batch: 0 of 2 done, 0 failed, 2 kept as they were (-n)\n"), std::string::npos)
        << kept.strErr;
    EXPECT_EQ(ReadFile(Out(kNames[0])), Alone(kNames[0], {"--filter", "median"})) << "-n kept the median output";
    const ProcessResult replaced = RunBatch({"-y", "-o", m_dir.File("out"), "--", In(kNames[0])});
    EXPECT_EQ(replaced.nStatus, 0);
    EXPECT_EQ(ReadFile(Out(kNames[0])), Alone(kNames[0], {})) << "-y wrote the unfiltered copy";
    // -q: a clean run says nothing at all; a failed one still says what failed.
    const ProcessResult quiet = RunBatch({"-q", "-y", "-o", m_dir.File("out"), "--", In(kNames[0])});
    EXPECT_EQ(quiet.nStatus, 0);
    EXPECT_EQ(quiet.strErr, "");
    const ProcessResult quietFailed = RunBatch({"-q", "-y", "-o", m_dir.File("out"), strBroken});
    EXPECT_EQ(quietFailed.nStatus, 1);
    EXPECT_EQ(quietFailed.strErr, "mendo-batch: " + strReason + "\nmendo-batch: 0 of 1 done, 1 failed\nmendo-batch:   " +
                                      strBroken + ": " + strReason + "\n");
}

// A list of names, one a line or NUL-separated (any name, a newline in it too), from a file or
// from standard input, after the names on the command line.
TEST_F(BatchMany, AListOfInputs)
{
    const std::string strNewline = "new\nline.avi";
    {
        BoxRecorder boxes;
        ASSERT_TRUE(SaveFrames(In(strNewline).c_str(), MakeFrames(4, 4, 2)).bOk);
    }
    std::string strNul;
    for (const std::string& strName : kNames)
        strNul += In(strName) + '\0';
    strNul += In(strNewline) + '\0';
    WriteFile(m_dir.File("nul.list"), std::vector<std::uint8_t>(strNul.begin(), strNul.end()));
    const ProcessResult fromFile = RunBatch({"-0", "--from", m_dir.File("nul.list"), "-o", m_dir.File("out")});
    EXPECT_EQ(fromFile.nStatus, 0) << fromFile.strErr;
    std::vector<std::string> expected = kNames;
    expected.push_back(strNewline);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Outputs(), expected);
    for (const std::string& strName : expected)
        EXPECT_EQ(ReadFile(Out(strName)), Alone(strName, {})) << strName;
    // The name with a newline reaches the log quoted, on one line.
    EXPECT_NE(fromFile.strErr.find("'" + m_dir.File("in/new") + "'$'\\n''line.avi': frame 2 of 2"), std::string::npos)
        << fromFile.strErr;

    // One a line, from standard input, after a name given on the command line.
    const std::string strLines = In(kNames[1]) + "\n\n" + In(kNames[2]) + "\n";
    ASSERT_EQ(::mkdir(m_dir.File("out2").c_str(), 0700), 0);
    const ProcessResult fromStdin =
        RunBatch({"--from", "-", "-o", m_dir.File("out2"), "--", In(kNames[0])}, strLines);
    EXPECT_EQ(fromStdin.nStatus, 0) << fromStdin.strErr;
    EXPECT_NE(fromStdin.strErr.find("mendo-batch: 3 of 3 done, 0 failed\n"), std::string::npos) << fromStdin.strErr;
    std::vector<std::string> three = {kNames[0], kNames[1], kNames[2]};
    std::sort(three.begin(), three.end());
    EXPECT_EQ(TempDirNames(m_dir.File("out2")), three);

    // A list or a folder that is not there fails the run before anything is read.
    const ProcessResult noList = RunBatch({"--from", m_dir.File("missing.list"), "-o", m_dir.File("out2")});
    EXPECT_EQ(noList.nStatus, 1);
    EXPECT_EQ(noList.strErr, "mendo-batch: --from '" + m_dir.File("missing.list") + "': there is no such file\n");
    const ProcessResult noFolder = RunBatch({"-o", m_dir.File("nofolder"), In(kNames[0])});
    EXPECT_EQ(noFolder.nStatus, 1);
    EXPECT_EQ(noFolder.strErr, "mendo-batch: -o " + m_dir.File("nofolder") + ": there is no such folder\n");
}

// The shares of a list, each run as an array task runs it, write every output exactly once; the
// same share of the same list is the same inputs every time.
TEST_F(BatchMany, SharesCoverTheListExactlyOnce)
{
    std::string strList;
    for (const std::string& strName : kNames)
        strList += In(strName) + '\0';
    WriteFile(m_dir.File("nul.list"), std::vector<std::uint8_t>(strList.begin(), strList.end()));
    std::vector<std::string> all = kNames;
    std::sort(all.begin(), all.end());
    for (const unsigned nCount : {1u, 2u, 4u, 6u, 8u}) {
        std::multiset<std::string> written;
        for (unsigned nIndex = 0; nIndex < nCount; ++nIndex) {
            SCOPED_TRACE(std::to_string(nIndex) + "/" + std::to_string(nCount));
            std::vector<std::string> names;
            for (const int nRun : {0, 1}) {
                const std::string strDir = m_dir.File("share-" + std::to_string(nCount) + "-" +
                                                      std::to_string(nIndex) + "-" + std::to_string(nRun));
                ASSERT_EQ(::mkdir(strDir.c_str(), 0700), 0);
                const std::string strShard = std::to_string(nIndex) + "/" + std::to_string(nCount);
                const ProcessResult result =
                    RunBatch({"-0", "--from", m_dir.File("nul.list"), "-o", strDir, "--shard", strShard});
                EXPECT_EQ(result.nStatus, 0) << result.strErr;
                if (nRun == 0)
                    names = TempDirNames(strDir);
                else
                    EXPECT_EQ(TempDirNames(strDir), names) << "the same share again";
            }
            written.insert(names.begin(), names.end());
        }
        EXPECT_EQ(written, std::multiset<std::string>(all.begin(), all.end())) << nCount << " shares";
    }
    // A share outside the list's shares is a usage error, and nothing is written.
    for (const char* pszShard : {"4/4", "0/0", "1/-2", "a/4"}) {
        const ProcessResult result = RunBatch({"-o", m_dir.File("out"), "--shard", pszShard, In(kNames[0])});
        EXPECT_EQ(result.nStatus, 2) << pszShard;
    }
    EXPECT_TRUE(Outputs().empty());
}

// Two inputs with one base name would write one output: the later one fails, and the earlier
// one's output is not replaced by it.
TEST_F(BatchMany, TwoInputsOfOneOutputName)
{
    ASSERT_EQ(::mkdir(m_dir.File("in/sub").c_str(), 0700), 0);
    {
        BoxRecorder boxes;
        ASSERT_TRUE(SaveFrames(m_dir.File("in/sub/plain.avi").c_str(), MakeFrames(9, 9, 2)).bOk);
    }
    const ProcessResult result = RunBatch({"-y", "-o", m_dir.File("out"), In("plain.avi"), m_dir.File("in/sub/plain.avi")});
    EXPECT_EQ(result.nStatus, 1);
    EXPECT_EQ(ReadFile(Out("plain.avi")), Alone("plain.avi", {}));
    EXPECT_NE(result.strErr.find("mendo-batch: 1 of 2 done, 1 failed\n"), std::string::npos) << result.strErr;
    EXPECT_NE(result.strErr.find(m_dir.File("in/sub/plain.avi") + ": its output " + Out("plain.avi") + " is that of " +
                                 In("plain.avi") + " already"),
              std::string::npos)
        << result.strErr;
}

// Standard error that is no terminal gets plain lines, one at the end of each video (and every
// 10 s, which the progress test shows), never an escape code.
TEST_F(BatchMany, ALogGetsPlainLines)
{
    const ProcessResult result = RunBatch({"-o", m_dir.File("out"), "--", In(kNames[0]), In(kNames[3])});
    EXPECT_EQ(result.nStatus, 0) << result.strErr;
    EXPECT_EQ(result.strErr, "mendo-batch: " + In(kNames[0]) + ": frame 2 of 2 (100 %), 0:00 left\n"
                             "mendo-batch: '" + m_dir.File("in/quote'\\''\"d.avi") + "': frame 5 of 5 (100 %), 0:00 left\n"
                             "mendo-batch: 2 of 2 done, 0 failed\n");
}

// The CPU time of a whole run and its wall time.
struct Usage {
    int nStatus = -1;
    double dCpuSeconds = 0;
    double dWallSeconds = 0;
};

Usage RunMeasured(const std::vector<std::string>& args)
{
    std::vector<char*> argv;
    for (const std::string& str : args)
        argv.push_back(const_cast<char*>(str.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    Usage usage;
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = -1;
    const int nSpawn = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (nSpawn != 0)
        return usage;
    int nStatus = 0;
    rusage ru{};
    if (::wait4(pid, &nStatus, 0, &ru) != pid)
        return usage;
    usage.dWallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const auto seconds = [](const timeval& tv) { return double(tv.tv_sec) + double(tv.tv_usec) / 1e6; };
    usage.dCpuSeconds = seconds(ru.ru_utime) + seconds(ru.ru_stime);
    usage.nStatus = WIFEXITED(nStatus) ? WEXITSTATUS(nStatus) : -1;
    return usage;
}

// Given one processor (--threads 1, or SLURM_CPUS_PER_TASK=1 as a Slurm task given one CPU sees
// it on a cluster that pins nothing), a run keeps no more than one busy: its CPU time stays
// within its wall time, for a decoder and an encoder that use every processor they may (without
// the limit this run takes about three times its wall time in CPU time on 15 processors).
TEST(BatchProcessors, OneProcessorGivenIsOneUsed)
{
    if (!HaveProgram("ffmpeg"))
        GTEST_SKIP() << "ffmpeg is not installed";
    TempDir dir;
    const std::string strInput = dir.File("noise.avi");
    const ProcessResult made =
        RunProcess({"ffmpeg", "-v", "error", "-f", "lavfi", "-i", "nullsrc=size=640x360:rate=25,geq=random(1)*255:128:128",
                    "-frames:v", "120", "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", strInput});
    ASSERT_EQ(made.nStatus, 0) << made.strErr;
    const std::string strOutput = dir.File("out.avi");
    const auto run = [&](std::vector<std::string> prefix, std::vector<std::string> options) {
        prefix.push_back(MENDO_BATCH_PATH);
        prefix.insert(prefix.end(), options.begin(), options.end());
        prefix.insert(prefix.end(), {"-y", "--codec", "ffv1", "--filter", "median", strInput, strOutput});
        return RunMeasured(prefix);
    };
    const struct Case {
        const char* pszName;
        std::vector<std::string> prefix, options;
    } cases[] = {
        {"--threads 1", {"env", "-u", "SLURM_CPUS_PER_TASK"}, {"--threads", "1"}},
        {"SLURM_CPUS_PER_TASK=1", {"env", "SLURM_CPUS_PER_TASK=1"}, {}},
        {"SLURM_CPUS_PER_TASK=1 beside --threads 8", {"env", "SLURM_CPUS_PER_TASK=1"}, {"--threads", "8"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        const Usage usage = run(c.prefix, c.options);
        ASSERT_EQ(usage.nStatus, 0);
        // A little over the wall time for the clocks' own steps, never a second processor's worth.
        EXPECT_LE(usage.dCpuSeconds, usage.dWallSeconds * 1.1 + 0.05)
            << usage.dCpuSeconds << " s of CPU time in " << usage.dWallSeconds << " s";
    }
}

} // namespace
