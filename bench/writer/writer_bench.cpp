// Writing 300 frames of 1920x1080 at 24 bits: CAviWriter beside a plain sequential write of the
// same bytes and beside FFmpeg's rawvideo AVI muxer, in the same run. CAviWriter ends every
// file with fsync (the save must be on disk before it replaces the target), so the peers are
// timed both with and without a final fsync.
//
// Also the peak memory of `mendo-batch --filter median` on a video whose frames take 1 GiB
// decoded, read from the child's rusage.
//
// The files go to $MENDO_BENCH_DIR, else $TMPDIR, else /tmp; each run writes about 1.9 GB there.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <benchmark/benchmark.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "files/retry.h"
#include "image/framelist.h"
#include "tests/writer/rawavi.h"
#include "video/aviwriter.h"

extern char** environ;

namespace {

constexpr DWORD kWidth = 1920;
constexpr DWORD kHeight = 1080;
constexpr int kFrames = 300;
constexpr std::size_t kFrameBytes = std::size_t(kWidth) * 3 * kHeight;
constexpr std::int64_t kTotalBytes = std::int64_t(kFrames) * std::int64_t(kFrameBytes);
constexpr double kMiB = 1024.0 * 1024.0;
constexpr int kPipeSize = 1 << 20;
// The memory goal of mendo-batch: the decoded frames times this, plus kMemoryAllowanceMiB.
constexpr double kMemoryFactor = 1.1;
constexpr double kMemoryAllowanceMiB = 100.0;
// Frames of full HD that take 1 GiB decoded.
constexpr int kGiBFrames = int((std::size_t(1) << 30) / kFrameBytes) + 1;

std::string BenchDir()
{
    for (const char* pszVar : {"MENDO_BENCH_DIR", "TMPDIR"}) {
        const char* psz = std::getenv(pszVar);
        if (psz && *psz)
            return psz;
    }
    return "/tmp";
}

// The frames, touched once so that no page fault falls into a timed write.
const CFrameList& Frames()
{
    static const CFrameList frames = [] {
        CFrameList list(kFrames);
        for (int i = 0; i < kFrames; ++i) {
            if (list[std::size_t(i)].Create(kWidth, kHeight, 24))
                std::memset(list[std::size_t(i)].GetBits(), i * 7 + 1, kFrameBytes);
        }
        return list;
    }();
    return frames;
}

// Removes the file and pushes everything dirty to the disk, outside the timing, so that one
// benchmark's writeback does not slow the next.
void Clean(const std::string& strFile)
{
    ::unlink(strFile.c_str());
    ::sync();
}

void Reset(benchmark::State& state, const std::string& strFile)
{
    state.PauseTiming();
    Clean(strFile);
    state.ResumeTiming();
}

bool FsyncFile(const std::string& strFile)
{
    const int fd = ::open(strFile.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool bOk = ::fsync(fd) == 0;
    ::close(fd);
    return bOk;
}

bool WriteAll(int fd, const void* p, std::size_t n)
{
    const char* pBytes = static_cast<const char*>(p);
    while (n > 0) {
        const ssize_t nDone = avifile::RetryInterrupted([&] { return ::write(fd, pBytes, n); });
        if (nDone <= 0)
            return false;
        pBytes += nDone;
        n -= std::size_t(nDone);
    }
    return true;
}

// The first gigabytes a process writes run slower while the kernel finds page cache for them; one
// untimed write of the same bytes first keeps that out of whichever benchmark happens to run first.
void WarmUpOnce()
{
    static bool s_bDone = false;
    if (std::exchange(s_bDone, true))
        return;
    const std::string strFile = BenchDir() + "/mendo-bench-warmup.raw";
    const int fd = ::open(strFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    for (const CDib& dib : Frames())
        WriteAll(fd, dib.GetBits(), kFrameBytes);
    ::fsync(fd);
    ::close(fd);
    Clean(strFile);
}

bool SaveWithWriter(const std::string& strFile, const CFrameList& frames, int nFrames)
{
    CAviWriter obj(strFile.c_str(), 15);
    if (!obj.OpenWrite() || !obj.CopyFormat(0, frames) || !obj.CreateStream() || !obj.MakeCompressedStream())
        return false;
    for (int i = 0; i < nFrames; ++i) {
        if (!obj.WriteFrame(i, frames))
            return false;
    }
    return true;
}

void BM_AviWriter(benchmark::State& state)
{
    WarmUpOnce();
    const CFrameList& frames = Frames();
    const std::string strFile = BenchDir() + "/mendo-bench-writer.avi";
    Clean(strFile);
    for (auto _ : state) {
        if (!SaveWithWriter(strFile, frames, kFrames)) {
            state.SkipWithError("the save failed");
            break;
        }
        Reset(state, strFile);
    }
    state.SetBytesProcessed(state.iterations() * kTotalBytes);
}

// The same bytes, frame by frame, with write(2) into a new file.
void BM_PlainWrite(benchmark::State& state)
{
    WarmUpOnce();
    const bool bSync = state.range(0) != 0;
    const CFrameList& frames = Frames();
    const std::string strFile = BenchDir() + "/mendo-bench-plain.raw";
    Clean(strFile);
    for (auto _ : state) {
        const int fd = ::open(strFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        bool bOk = fd >= 0;
        for (int i = 0; bOk && i < kFrames; ++i)
            bOk = WriteAll(fd, frames[std::size_t(i)].GetBits(), kFrameBytes);
        bOk = bOk && (!bSync || ::fsync(fd) == 0);
        bOk = ::close(fd) == 0 && bOk;
        if (!bOk) {
            state.SkipWithError("the plain write failed");
            break;
        }
        Reset(state, strFile);
    }
    state.SetBytesProcessed(state.iterations() * kTotalBytes);
}

// Starts argv with a pipe on its standard input; the pid, or -1.
pid_t SpawnWithInput(std::vector<std::string> args, int* pfdInput)
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return -1;
    ::fcntl(fds[1], F_SETPIPE_SZ, kPipeSize);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[0], 0);
    std::vector<char*> argv;
    for (std::string& str : args)
        argv.push_back(str.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int nSpawn = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[0]);
    if (nSpawn != 0) {
        ::close(fds[1]);
        return -1;
    }
    *pfdInput = fds[1];
    return pid;
}

// Waits for pid; its exit status (-1 on a signal) and, when asked, its peak resident set in KiB.
int WaitChild(pid_t pid, long* pnMaxRssKiB = nullptr)
{
    int nStatus = 0;
    rusage usage{};
    if (avifile::RetryInterrupted([&] { return ::wait4(pid, &nStatus, 0, &usage); }) < 0)
        return -1;
    if (pnMaxRssKiB)
        *pnMaxRssKiB = usage.ru_maxrss;
    return WIFEXITED(nStatus) ? WEXITSTATUS(nStatus) : -1;
}

void BM_FfmpegRawvideo(benchmark::State& state)
{
    WarmUpOnce();
    const bool bSync = state.range(0) != 0;
    const CFrameList& frames = Frames();
    const std::string strFile = BenchDir() + "/mendo-bench-ffmpeg.avi";
    ::signal(SIGPIPE, SIG_IGN);
    Clean(strFile);
    for (auto _ : state) {
        int fdInput = -1;
        const pid_t pid = SpawnWithInput({"ffmpeg", "-v", "error", "-y", "-f", "rawvideo", "-pix_fmt", "bgr24", "-s",
                                          "1920x1080", "-r", "15", "-i", "-", "-c:v", "rawvideo", strFile},
                                         &fdInput);
        if (pid < 0) {
            state.SkipWithError("ffmpeg could not be started");
            break;
        }
        bool bOk = true;
        for (int i = 0; bOk && i < kFrames; ++i)
            bOk = WriteAll(fdInput, frames[std::size_t(i)].GetBits(), kFrameBytes);
        ::close(fdInput);
        bOk = WaitChild(pid) == 0 && bOk;
        bOk = bOk && (!bSync || FsyncFile(strFile));
        if (!bOk) {
            state.SkipWithError("ffmpeg failed");
            break;
        }
        Reset(state, strFile);
    }
    state.SetBytesProcessed(state.iterations() * kTotalBytes);
}

// kGiBFrames frames of full HD, raw, written from one frame buffer: the peak memory of the child
// is read from its rusage, which after exec still counts the memory of the process that started
// it, so this process stays small until the memory benchmarks have run.
bool WriteRawInput(const std::string& strFile)
{
    CDib frame;
    return frame.Create(kWidth, kHeight, 24) &&
           writertest::WriteRawAvi(strFile, frame, kGiBFrames,
                                   [](CDib& dib, int i) { std::memset(dib.GetBits(), i, kFrameBytes); });
}

// The input: raw (1 GiB on disk) or MJPEG (FFmpeg's, a few MiB on disk).
bool MakeBatchInput(const std::string& strFile, bool bCompressed)
{
    if (!bCompressed)
        return WriteRawInput(strFile);
    std::vector<std::string> args = {"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                                     "testsrc=size=1920x1080:rate=15", "-frames:v", std::to_string(kGiBFrames),
                                     "-c:v", "mjpeg", "-q:v", "3", strFile};
    int fdInput = -1;
    const pid_t pid = SpawnWithInput(args, &fdInput);
    if (pid < 0)
        return false;
    ::close(fdInput);
    return WaitChild(pid) == 0;
}

void BM_BatchMedianPeakMemory(benchmark::State& state)
{
    const bool bCompressed = state.range(0) != 0;
    const std::string strInput = BenchDir() + "/mendo-bench-batch-in.avi";
    const std::string strOutput = BenchDir() + "/mendo-bench-batch-out.avi";
    if (!MakeBatchInput(strInput, bCompressed)) {
        state.SkipWithError("the input could not be made");
        return;
    }
    long nMaxRssKiB = 0;
    for (auto _ : state) {
        int fdInput = -1;
        const pid_t pid = SpawnWithInput({MENDO_BATCH_PATH, "-y", "--filter", "median", strInput, strOutput}, &fdInput);
        if (pid < 0) {
            state.SkipWithError("mendo-batch could not be started");
            break;
        }
        ::close(fdInput);
        if (WaitChild(pid, &nMaxRssKiB) != 0) {
            state.SkipWithError("mendo-batch failed");
            break;
        }
    }
    const double nFramesMiB = double(kGiBFrames) * double(kFrameBytes + sizeof(BITMAPINFOHEADER)) / kMiB;
    const double nPeakMiB = double(nMaxRssKiB) / 1024.0;
    const double nGoalMiB = kMemoryFactor * nFramesMiB + kMemoryAllowanceMiB;
    state.counters["frames_MiB"] = nFramesMiB;
    state.counters["peak_MiB"] = nPeakMiB;
    state.counters["goal_MiB"] = nGoalMiB;
    state.counters["peak_over_frames"] = nPeakMiB / nFramesMiB;
    state.counters["within_goal"] = nPeakMiB <= nGoalMiB ? 1 : 0;
    ::unlink(strInput.c_str());
    ::unlink(strOutput.c_str());
}
BENCHMARK(BM_BatchMedianPeakMemory)->ArgName("mjpeg_input")->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK(BM_AviWriter)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainWrite)->ArgName("fsync")->Arg(1)->Arg(0)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FfmpegRawvideo)->ArgName("fsync")->Arg(1)->Arg(0)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
