// mendo-batch where the system starts few threads or none: an ordinary user under a process
// limit (prlimit --nproc), which refuses every thread past the limit, the decoder's, the
// encoder's and the writer's alike. Every run still finishes with the bytes of a run without
// the limit, leaves no temporary file, and says nothing; a thread refused only costs the work it
// would have done beside the others.
#include <dirent.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "codecs/codectable.h"
#include "tests/writer/writer_support.h"

using namespace writertest;

namespace {

// Whether any process runs with uid as its real user.
bool UidInUse(uid_t uid)
{
    DIR* pDir = ::opendir("/proc");
    if (!pDir)
        return true;
    bool bInUse = false;
    while (const dirent* pEntry = ::readdir(pDir)) {
        std::ifstream status(std::string("/proc/") + pEntry->d_name + "/status");
        std::string strLine;
        while (std::getline(status, strLine)) {
            if (strLine.rfind("Uid:", 0) == 0) {
                bInUse = bInUse || std::stoul(strLine.substr(4)) == uid;
                break;
            }
        }
    }
    ::closedir(pDir);
    return bInUse;
}

// A user id that no account has and no process runs as, so that the process limit counts only
// the threads of the run under test.
uid_t UnusedUid()
{
    for (uid_t uid = 47000 + uid_t(::getpid() % 1000); uid < 60000; uid += 7) {
        if (!::getpwuid(uid) && !UidInUse(uid))
            return uid;
    }
    return 0;
}

TEST(BatchThreads, UnderAProcessLimitEveryRunFinishesWithTheBytesOfAnUnlimitedRun)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "a process limit counts every process of the user; the test runs as a user of its own, as root";
    if (!HaveProgram("ffmpeg") || RunProcess({"setpriv", "--version"}).nStatus != 0 ||
        RunProcess({"prlimit", "--version"}).nStatus != 0)
        GTEST_SKIP() << "ffmpeg, setpriv or prlimit is not installed";
    const uid_t uid = UnusedUid();
    ASSERT_NE(uid, 0u);
    TempDir dir;
    ASSERT_EQ(::chown(dir.Path().c_str(), uid, uid), 0);
    // The user runs a copy of the program from a folder it may enter: the build folder may sit in
    // a home only root may enter (mendo-batch needs nothing of the build folder beside itself).
    TempDir bin;
    ASSERT_EQ(::chmod(bin.Path().c_str(), 0755), 0);
    const std::string strBatch = bin.File("mendo-batch");
    WriteFile(strBatch, ReadFile(MENDO_BATCH_PATH));
    ASSERT_EQ(::chmod(strBatch.c_str(), 0755), 0);
    // H.264, whose decoder has threads of its own, and raw frames, which the read-ahead's workers
    // read; noise, so that the encoders' output passes the size after which the direct writes get
    // their thread.
    const std::string strH264 = dir.File("h264.avi");
    const ProcessResult made =
        RunProcess({"ffmpeg", "-v", "error", "-f", "lavfi", "-i", "nullsrc=s=320x240:r=25,geq=random(1)*255:128:128",
                    "-frames:v", "60", "-c:v", "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p", strH264});
    ASSERT_EQ(made.nStatus, 0) << made.strErr;
    const std::string strRaw = dir.File("raw.avi");
    ASSERT_EQ(RunProcess({"ffmpeg", "-v", "error", "-i", strH264, "-c:v", "rawvideo", "-pix_fmt", "bgr24", strRaw}).nStatus, 0);
    const std::vector<std::uint8_t> kOld = {'O', 'L', 'D', '\n'};
    const std::string strUid = std::to_string(uid);
    // The leak check of a sanitized build stops the process's threads from a thread of its own at
    // exit, which the limit refuses; the limited runs go without it (the unlimited ones keep it).
    const char* pszAsan = ::getenv("ASAN_OPTIONS");
    const std::string strSanitizerOptions =
        std::string("ASAN_OPTIONS=") + (pszAsan && *pszAsan ? std::string(pszAsan) + ":" : "") + "detect_leaks=0";
    for (const std::string& strInput : {strH264, strRaw}) {
        for (const avifile::SCodecInfo& codec : avifile::CodecTable()) {
            const char* pszCodec = codec.pszName;
            const std::string strReference = dir.File("reference.avi");
            const ProcessResult free = RunProcess({MENDO_BATCH_PATH, "--codec", pszCodec, strInput, strReference});
            ASSERT_EQ(free.nStatus, 0) << free.strErr;
            const std::vector<std::uint8_t> expected = ReadFile(strReference);
            ::unlink(strReference.c_str());
            // 1: the main thread alone; then room for a few of the threads a run asks for.
            for (const int nThreads : {1, 2, 3, 5}) {
                SCOPED_TRACE(strInput + " to " + pszCodec + ", " + std::to_string(nThreads) + " threads at most");
                const std::string strOutput = dir.File("out.avi");
                WriteFile(strOutput, kOld);
                ASSERT_EQ(::chown(strOutput.c_str(), uid, uid), 0);
                const ProcessResult run = RunProcess({"setpriv", "--reuid=" + strUid, "--regid=" + strUid,
                                                      "--clear-groups", "prlimit", "--nproc=" + std::to_string(nThreads),
                                                      "--", "env", strSanitizerOptions, strBatch, "-y", "-q",
                                                      "--codec", pszCodec, strInput, strOutput});
                EXPECT_EQ(run.nStatus, 0) << run.strErr;
                EXPECT_TRUE(run.strErr.empty()) << run.strErr;
                EXPECT_TRUE(ReadFile(strOutput) == expected) << "the limited run wrote other bytes";
                EXPECT_EQ(dir.Names(), (std::vector<std::string>{"h264.avi", "out.avi", "raw.avi"}));
            }
        }
    }
}

} // namespace
