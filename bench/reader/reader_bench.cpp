// Frames per second loading a 300-frame 1920x1080 AVI of noise into memory, same files, same run:
// our reader (CAviReader into a frame list, every frame stored, as Open does), the ffmpeg tool
// decoding to bgr24 into /dev/null (stores nothing), OpenCV's VideoCapture storing every frame in
// a cv::Mat.
//
// First, the load as a user meets it: one load in a fresh process (load_once, which links only
// what a load needs), against the ffmpeg tool, also a fresh process, in alternating pairs; Open of
// 120 frames of the H.264 clip pinned to two processors, in seven pairs; then warmed repetitions
// inside this process. With MENDO_BENCH_BASELINE=DIR, the build tree of another revision, each
// clip's fresh load is also timed against that build's, at 1, 2 and 4 processors and unpinned
// (an A/B of a change). The files are made with the ffmpeg tool in $MENDO_BENCH_DIR, else
// $TMPDIR, else /tmp, when they are not there yet.
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "bench/support/wholeprocess.h"
#include "image/framelist.h"
#include "platform/win32/msgbox.h"
#include "video/avireader.h"

#ifdef MENDO_BENCH_OPENCV
#include <opencv2/videoio.hpp>
#endif

namespace {

constexpr int kFrames = 300;

struct Clip {
    const char* pszName;
    const char* pszCodec;  // ffmpeg output options
};

const Clip kClips[] = {
    {"raw", "-c:v rawvideo -pix_fmt bgr24"},
    {"mjpeg", "-c:v mjpeg -q:v 3 -pix_fmt yuvj420p"},
    {"h264", "-c:v libx264 -preset medium -pix_fmt yuv420p"},
};
constexpr int kFreshPairs = 5;
// Open of 120 frames of the H.264 clip pinned to two processors, in more pairs: its ratio is a goal.
constexpr int kOpenFrames = 120;
constexpr int kOpenPairs = 7;
const Clip& kH264Clip = kClips[2];

// The same clips as the batch benchmark's.
std::string PathOf(const Clip& clip)
{
    return benchsupport::BenchDir() + "/mendo-bench-1080p-noise-" + clip.pszName + "-" + std::to_string(kFrames) +
           ".avi";
}

bool Run(const std::string& strCommand)
{
    const int nStatus = std::system(strCommand.c_str());
    return nStatus != -1 && WIFEXITED(nStatus) && WEXITSTATUS(nStatus) == 0;
}

// The batch benchmark's 120-frame H.264 clip.
std::string OpenClipPath()
{
    return benchsupport::BenchDir() + "/mendo-bench-1080p-noise-h264-" + std::to_string(kOpenFrames) + ".avi";
}

bool MakeClip(const Clip& clip) { return benchsupport::MakeNoiseClip(PathOf(clip), clip.pszCodec, kFrames); }

// A job of fresh processes: ours against a peer, pairs alternated; the ratios of their wall times.
struct FreshRow {
    std::string strJob;
    double dRatioMin = 0;
    double dRatio = 0;  // the median
    double dRatioMax = 0;
    double dOursMiB = 0;
    double dPeerMiB = 0;
};
std::vector<FreshRow> g_freshRows;

benchsupport::Command LoadCommand(const std::string& strPath) { return {MENDO_LOAD_ONCE_PATH, strPath}; }

benchsupport::Command FfmpegCommand(const std::string& strPath)
{
    return {"ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-i", strPath, "-f", "rawvideo", "-pix_fmt",
            "bgr24", "-y", "/dev/null"};
}

// The baseline build's load of a file: its load_once, or the --load-once of its reader benchmark
// in builds from before there was one.
benchsupport::Command BaselineLoadCommand(const std::string& strPath)
{
    const std::string strDir = benchsupport::BaselineDir() + "/bench/reader/";
    struct stat st {};
    if (::stat((strDir + "load_once").c_str(), &st) == 0)
        return {strDir + "load_once", strPath};
    return {strDir + "reader_bench", "--load-once", strPath};
}

// A load as a user meets it: a fresh process each, against the peer, pairs alternated, pinned to
// nCores processors (0: unpinned).
void Fresh(benchmark::State& state, const std::string& strJob, int nCores, const benchsupport::Command& ours,
           const benchsupport::Command& peer)
{
    if (nCores > 0 && benchsupport::PinList(nCores).empty()) {
        state.SkipWithError("fewer processors than the job is pinned to");
        return;
    }
    const std::vector<benchsupport::Command> oursPinned = benchsupport::Pinned(nCores, {ours});
    const std::vector<benchsupport::Command> peerPinned = benchsupport::Pinned(nCores, {peer});
    std::vector<double> ratios;
    FreshRow row;
    row.strJob = strJob + ", " + benchsupport::CoresName(nCores);
    int nPair = 0;
    for (auto _ : state) {
        benchsupport::RunResult resultOurs, resultPeer;
        if (!benchsupport::RunPair(nPair++ % 2 == 0, oursPinned, peerPinned, [] {}, &resultOurs, &resultPeer)) {
            state.SkipWithError(resultOurs.bOk ? "the peer failed" : "the load failed");
            return;
        }
        state.SetIterationTime(resultOurs.dWallSeconds);
        ratios.push_back(resultOurs.dWallSeconds / resultPeer.dWallSeconds);
        row.dOursMiB = std::max(row.dOursMiB, resultOurs.dPeakMiB);
        row.dPeerMiB = std::max(row.dPeerMiB, resultPeer.dPeakMiB);
    }
    row.dRatioMin = *std::min_element(ratios.begin(), ratios.end());
    row.dRatio = benchsupport::Median(ratios);
    row.dRatioMax = *std::max_element(ratios.begin(), ratios.end());
    state.counters["x_peer"] = row.dRatio;
    state.counters["ours_MiB"] = row.dOursMiB;
    state.counters["peer_MiB"] = row.dPeerMiB;
    g_freshRows.push_back(row);
}

void RegisterFresh(const std::string& strName, const std::string& strJob, int nCores, int nPairs,
                   const benchsupport::Command& ours, const benchsupport::Command& peer)
{
    benchmark::RegisterBenchmark((strName + "/" + benchsupport::CoresName(nCores)).c_str(),
                                 [=](benchmark::State& state) { Fresh(state, strJob, nCores, ours, peer); })
        ->Iterations(nPairs)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
}

void Ours(benchmark::State& state, const Clip& clip)
{
    const std::string strPath = PathOf(clip);
    std::size_t nFrames = 0;
    for (auto _ : state) {
        CFrameList frames;
        CAviReader reader(strPath.c_str());
        if (!(reader.OpenRead() && reader.GetFileInfo() && reader.GetVideoStream() && reader.ReadFrames(&frames))) {
            state.SkipWithError("the reader failed");
            return;
        }
        nFrames = frames.size();
        benchmark::DoNotOptimize(frames.data());
        state.PauseTiming();  // freeing 1.9 GB is not part of loading
        frames.clear();
        frames.shrink_to_fit();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(std::int64_t(state.iterations() * nFrames));
}

void Ffmpeg(benchmark::State& state, const Clip& clip)
{
    const std::string strCommand =
        "ffmpeg -hide_banner -loglevel error -nostdin -i '" + PathOf(clip) + "' -f rawvideo -pix_fmt bgr24 -y /dev/null";
    for (auto _ : state) {
        if (!Run(strCommand)) {
            state.SkipWithError("ffmpeg failed");
            return;
        }
    }
    state.SetItemsProcessed(std::int64_t(state.iterations() * kFrames));
}

#ifdef MENDO_BENCH_OPENCV
void OpenCv(benchmark::State& state, const Clip& clip)
{
    std::size_t nFrames = 0;
    for (auto _ : state) {
        cv::VideoCapture capture(PathOf(clip), cv::CAP_FFMPEG);
        std::vector<cv::Mat> frames;
        frames.reserve(kFrames);
        for (;;) {
            cv::Mat frame;
            if (!capture.read(frame))
                break;
            frames.push_back(std::move(frame));
        }
        nFrames = frames.size();
        state.PauseTiming();
        frames.clear();
        // cv::Mat takes its memory from the heap, which would keep the freed frames for the next
        // round; giving them back makes every round start from fresh memory, as ours does.
        malloc_trim(0);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(std::int64_t(state.iterations() * nFrames));
}
#endif

// Console output as usual, then the ratios of our frames per second to the peers'.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            auto it = run.counters.find("items_per_second");
            if (it != run.counters.end())
                m_rates[run.run_name.function_name] = it->second;
        }
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        std::printf("\nfirst load, fresh processes in alternated pairs (ours / peer)\n%-44s %6s %6s %6s %9s %9s\n",
                    "job", "min", "median", "max", "ours MiB", "peer MiB");
        for (const FreshRow& row : g_freshRows) {
            std::printf("%-44s %6.2f %6.2f %6.2f %9.0f %9.0f\n", row.strJob.c_str(), row.dRatioMin, row.dRatio,
                        row.dRatioMax, row.dOursMiB, row.dPeerMiB);
        }
        std::printf("\nwarmed, in this process");
        std::printf("\n%-8s %12s %12s %12s %10s %10s\n", "clip", "ours f/s", "ffmpeg f/s", "opencv f/s", "/ffmpeg",
                    "/opencv");
        for (const Clip& clip : kClips) {
            const double dOurs = Rate("ours", clip);
            const double dFfmpeg = Rate("ffmpeg", clip);
            const double dOpenCv = Rate("opencv", clip);
            std::printf("%-8s %12.1f %12.1f %12.1f %10.2f %10.2f\n", clip.pszName, dOurs, dFfmpeg, dOpenCv,
                        dFfmpeg > 0 ? dOurs / dFfmpeg : 0.0, dOpenCv > 0 ? dOurs / dOpenCv : 0.0);
        }
    }

private:
    double Rate(const char* pszWho, const Clip& clip) const
    {
        auto it = m_rates.find(std::string(pszWho) + "/" + clip.pszName);
        return it == m_rates.end() ? 0.0 : it->second;
    }
    std::map<std::string, double> m_rates;
};

} // namespace

int main(int argc, char** argv)
{
    win32::SetMessageBoxSink([](HWND, const char* pszText, const char*, UINT) {
        std::fprintf(stderr, "%s\n", pszText);
        return IDOK;
    });
    for (const Clip& clip : kClips) {
        if (!MakeClip(clip)) {
            std::fprintf(stderr, "cannot make %s (is the ffmpeg tool installed?)\n", PathOf(clip).c_str());
            return 1;
        }
    }
    if (!benchsupport::MakeNoiseClip(OpenClipPath(), kH264Clip.pszCodec, kOpenFrames)) {
        std::fprintf(stderr, "cannot make %s\n", OpenClipPath().c_str());
        return 1;
    }
    // The fresh processes first, while this one is small: a child's peak memory counts the
    // process it was started from.
    for (const Clip& clip : kClips) {
        RegisterFresh(std::string("fresh/") + clip.pszName, std::string(clip.pszName) + " vs ffmpeg", 0, kFreshPairs,
                      LoadCommand(PathOf(clip)), FfmpegCommand(PathOf(clip)));
    }
    // Open of a short H.264 video on a machine of two processors.
    RegisterFresh("open/h264/120", "h264, 120 frames vs ffmpeg", 2, kOpenPairs, LoadCommand(OpenClipPath()),
                  FfmpegCommand(OpenClipPath()));
    if (!benchsupport::BaselineDir().empty()) {
        for (const Clip& clip : kClips) {
            for (const int nCores : {1, 2, 4, 0})
                RegisterFresh(std::string("ab/") + clip.pszName, std::string(clip.pszName) + " vs the baseline build",
                              nCores, kFreshPairs, LoadCommand(PathOf(clip)), BaselineLoadCommand(PathOf(clip)));
        }
    }
    for (const Clip& clip : kClips) {
        benchmark::RegisterBenchmark((std::string("ours/") + clip.pszName).c_str(), Ours, clip)
            ->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
        benchmark::RegisterBenchmark((std::string("ffmpeg/") + clip.pszName).c_str(), Ffmpeg, clip)
            ->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
#ifdef MENDO_BENCH_OPENCV
        benchmark::RegisterBenchmark((std::string("opencv/") + clip.pszName).c_str(), OpenCv, clip)
            ->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
#endif
    }
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
