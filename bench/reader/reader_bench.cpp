// Frames per second loading a 300-frame 1920x1080 AVI of noise into memory, same files, same run:
// our reader (CAviReader into a frame list, every frame stored, as Open does), the ffmpeg tool
// decoding to bgr24 into /dev/null (stores nothing), OpenCV's VideoCapture storing every frame in
// a cv::Mat.
//
// First, the load as a user meets it: one load in a fresh process (this program started again
// with --load-once FILE), against the ffmpeg tool, also a fresh process, in alternating pairs;
// then warmed repetitions inside this process. The files are made with the ffmpeg tool in
// $MENDO_BENCH_DIR, else $TMPDIR, else /tmp, when they are not there yet.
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

bool MakeClip(const Clip& clip) { return benchsupport::MakeNoiseClip(PathOf(clip), clip.pszCodec, kFrames); }

// The whole load in this process: true when every frame was read.
bool LoadOnce(const char* pszPath)
{
    CFrameList frames;
    CAviReader reader(pszPath);
    return reader.OpenRead() && reader.GetFileInfo() && reader.GetVideoStream() && reader.ReadFrames(&frames) &&
           !frames.empty();
}

std::string g_strSelf;
std::map<std::string, double> g_freshRatios;
std::map<std::string, std::pair<double, double>> g_freshMiB;

// A first load as a user meets it: a fresh process each, against the ffmpeg tool, pairs alternated.
void Fresh(benchmark::State& state, const Clip& clip)
{
    const std::vector<benchsupport::Command> ours = {{g_strSelf, "--load-once", PathOf(clip)}};
    const std::vector<benchsupport::Command> peer = {{"ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-i",
                                                      PathOf(clip), "-f", "rawvideo", "-pix_fmt", "bgr24", "-y",
                                                      "/dev/null"}};
    std::vector<double> ratios;
    double dOursMiB = 0, dPeerMiB = 0;
    int nPair = 0;
    for (auto _ : state) {
        benchsupport::RunResult resultOurs, resultPeer;
        if (!benchsupport::RunPair(nPair++ % 2 == 0, ours, peer, [] {}, &resultOurs, &resultPeer)) {
            state.SkipWithError(resultOurs.bOk ? "ffmpeg failed" : "the load failed");
            return;
        }
        state.SetIterationTime(resultOurs.dWallSeconds);
        ratios.push_back(resultOurs.dWallSeconds / resultPeer.dWallSeconds);
        dOursMiB = std::max(dOursMiB, resultOurs.dPeakMiB);
        dPeerMiB = std::max(dPeerMiB, resultPeer.dPeakMiB);
    }
    g_freshRatios[clip.pszName] = benchsupport::Median(ratios);
    g_freshMiB[clip.pszName] = {dOursMiB, dPeerMiB};
    state.counters["x_ffmpeg"] = g_freshRatios[clip.pszName];
    state.counters["ours_MiB"] = dOursMiB;
    state.counters["ffmpeg_MiB"] = dPeerMiB;
    state.SetItemsProcessed(std::int64_t(state.iterations() * kFrames));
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
        std::printf("\nfirst load, fresh process (median of %d alternated pairs)\n%-8s %10s %10s %10s\n", kFreshPairs,
                    "clip", "/ffmpeg", "ours MiB", "ffmpeg MiB");
        for (const Clip& clip : kClips) {
            auto it = g_freshRatios.find(clip.pszName);
            if (it == g_freshRatios.end())
                continue;
            std::printf("%-8s %10.2f %10.0f %10.0f\n", clip.pszName, it->second, g_freshMiB[clip.pszName].first,
                        g_freshMiB[clip.pszName].second);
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
    if (argc == 3 && std::string(argv[1]) == "--load-once")
        return LoadOnce(argv[2]) ? 0 : 1;
    g_strSelf = argv[0];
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
    // The fresh processes first, while this one is small: a child's peak memory counts the
    // process it was started from.
    for (const Clip& clip : kClips) {
        benchmark::RegisterBenchmark((std::string("fresh/") + clip.pszName).c_str(), Fresh, clip)
            ->Iterations(kFreshPairs)->UseManualTime()->Unit(benchmark::kMillisecond);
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
