// Filters benchmark: each filter on BGR24 frames of 640x480 and 1920x1080, one thread.
//
//   hot   the same frame again and again, as a repaint does: before each call the untouched
//         frame is copied into the work frame (as the paint handler does), and only the filter
//         is timed.
//   cold  a different frame each call, from a pool several times the size of the last-level
//         cache, as mendo-batch and Save do over a video in memory. Every cold call of every
//         benchmark takes the next frame of the pool in turn, so a frame comes round again only
//         after the whole pool has passed through the cache. The filter runs in place on the pool
//         frame; the kernels have no data-dependent branches, so frames filtered again on a later
//         lap cost the same.
//
// The peers read the same frames: memcpy copies the frame into one reused destination, and
// OpenCV (cv::setNumThreads(1)) writes its result into one reused image, as a caller keeping a
// filtered copy would. Each filter row carries, from the same run, x_memcpy (its time over
// memcpy's) and x_opencv (its time over OpenCV's equivalent: cvtColor to gray and back,
// bitwise_not, dilate and erode with a 3x3 rectangle, medianBlur 3). Times are means per call.
// Hot rows take the peers' times from their own rows; a cold filter row runs memcpy and OpenCV
// itself, alternately with the filter call by call on the next frames of the pool, so that all
// three meet the same moment of a shared machine and the same state of the caches (each call
// follows another that has left a frame's worth of written lines behind). Its CPU column counts
// the peers' calls as well; its time column is the filter's alone.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "filters/filters.h"
#include "frames.h"

#if MENDO_BENCH_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

namespace {

using Clock = std::chrono::steady_clock;
// Seconds one timed call took.
using Step = std::function<double()>;

// A peer not run in this invocation (filtered out) is measured for at least this long.
constexpr double kCalibrationSeconds = 0.3;
constexpr std::size_t kCalibrationCalls = 10;

struct SSize {
    int nWidth, nHeight;
    std::string Name() const { return std::to_string(nWidth) + "x" + std::to_string(nHeight); }
};
constexpr SSize kSizes[] = {{640, 480}, {1920, 1080}};

enum class EMode { Hot, Cold };
const char* NameOf(EMode mode) { return mode == EMode::Hot ? "hot" : "cold"; }

struct SFilter {
    const char* pszName;
    int nFilter;
};
constexpr SFilter kFilters[] = {{"gray", FILTER_GRAYSCALE},
                                {"invert", FILTER_INVERT},
                                {"dilation", FILTER_DILATION},
                                {"erosion", FILTER_EROSION},
                                {"median", FILTER_MEDIAN}};

// The frames of one size, made on first use and kept for the whole run.
struct CFrames {
    CDib dibSource;
    CDib dibWork;
    CDib dibCopy;
    std::vector<CDib> arrPool;
    std::size_t nNextPool = 0;
};

CFrames& FramesFor(const SSize& size)
{
    static std::map<int, std::unique_ptr<CFrames>> mapFrames;
    auto& pFrames = mapFrames[size.nWidth * 100000 + size.nHeight];
    if (!pFrames) {
        pFrames = std::make_unique<CFrames>();
        pFrames->dibSource = filterbench::MakeFrame(size.nWidth, size.nHeight, 0);
        pFrames->dibWork = pFrames->dibSource;
        pFrames->dibCopy = pFrames->dibSource;
    }
    return *pFrames;
}

std::size_t FrameBytes(const CDib& dib) { return std::size_t(dib.GetLineWidth()) * dib.GetHeight(); }

// The pool is made on the first cold call only: making it takes longer than a hot run.
CDib& NextPoolFrame(CFrames& frames, const SSize& size)
{
    if (frames.arrPool.empty())
        frames.arrPool = filterbench::MakePool(size.nWidth, size.nHeight);
    return frames.arrPool[frames.nNextPool++ % frames.arrPool.size()];
}

// The frame a call works on: the source (hot) or the next pool frame (cold).
const CDib& InputFrame(const SSize& size, EMode mode)
{
    CFrames& frames = FramesFor(size);
    return mode == EMode::Hot ? frames.dibSource : NextPoolFrame(frames, size);
}

template <class Fn>
double Timed(Fn fn)
{
    const auto tStart = Clock::now();
    fn();
    benchmark::ClobberMemory();
    return std::chrono::duration<double>(Clock::now() - tStart).count();
}

Step MemcpyStep(const SSize& size, EMode mode)
{
    return [size, mode] {
        const CDib& dibIn = InputFrame(size, mode);
        BYTE* pDst = FramesFor(size).dibCopy.GetBits();
        const BYTE* pSrc = dibIn.GetBits();
        const std::size_t nBytes = FrameBytes(dibIn);
        return Timed([&] {
            std::memcpy(pDst, pSrc, nBytes);
            benchmark::DoNotOptimize(pDst);
        });
    };
}

Step FilterStep(const SFilter& filter, const SSize& size, EMode mode)
{
    return [size, mode, nFilter = filter.nFilter] {
        CFrames& frames = FramesFor(size);
        CDib* pFrame = &frames.dibWork;
        if (mode == EMode::Hot)
            frames.dibWork = frames.dibSource;
        else
            pFrame = &NextPoolFrame(frames, size);
        return Timed([&] { ApplyFilter(pFrame, nFilter); });
    };
}

#if MENDO_BENCH_OPENCV
cv::Mat MatOf(const CDib& dib)
{
    return cv::Mat(int(dib.GetHeight()), int(dib.GetWidth()), CV_8UC3, dib.GetBits(), dib.GetLineWidth());
}

Step OpenCvStep(const SFilter& filter, const SSize& size, EMode mode)
{
    struct SOut {
        cv::Mat matDst, matGray;
        cv::Mat matRect = cv::getStructuringElement(cv::MORPH_RECT, cv::Size(3, 3));
    };
    auto pOut = std::make_shared<SOut>();
    return [size, mode, nFilter = filter.nFilter, pOut] {
        const cv::Mat matSrc = MatOf(InputFrame(size, mode));
        SOut& out = *pOut;
        return Timed([&] {
            switch (nFilter) {
            case FILTER_GRAYSCALE:
                cv::cvtColor(matSrc, out.matGray, cv::COLOR_BGR2GRAY);
                cv::cvtColor(out.matGray, out.matDst, cv::COLOR_GRAY2BGR);
                break;
            case FILTER_INVERT: cv::bitwise_not(matSrc, out.matDst); break;
            case FILTER_DILATION: cv::dilate(matSrc, out.matDst, out.matRect); break;
            case FILTER_EROSION: cv::erode(matSrc, out.matDst, out.matRect); break;
            case FILTER_MEDIAN: cv::medianBlur(matSrc, out.matDst, 3); break;
            default: break;
            }
            benchmark::DoNotOptimize(out.matDst.data);
        });
    };
}
#endif

// Mean seconds per call of each peer, from its last run (the one reported).
std::map<std::string, double>& PeerSeconds()
{
    static std::map<std::string, double> mapSeconds;
    return mapSeconds;
}

double Calibrate(const Step& step)
{
    double dTotal = 0;
    std::size_t nCalls = 0;
    for (; nCalls < kCalibrationCalls || dTotal < kCalibrationSeconds; ++nCalls)
        dTotal += step();
    return dTotal / double(nCalls);
}

double PeerMean(const std::string& strKey, const Step& step)
{
    auto it = PeerSeconds().find(strKey);
    if (it == PeerSeconds().end())
        it = PeerSeconds().emplace(strKey, Calibrate(step)).first;
    return it->second;
}

double RunSteps(benchmark::State& state, const Step& step, std::size_t nFrameBytes)
{
    double dTotal = 0;
    for (auto _ : state) {
        const double dSeconds = step();
        state.SetIterationTime(dSeconds);
        dTotal += dSeconds;
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(nFrameBytes));
    return dTotal / double(state.iterations());
}

std::string Key(const std::string& strWhat, const SSize& size, EMode mode)
{
    return strWhat + "/" + size.Name() + "/" + NameOf(mode);
}

void RegisterPeer(const std::string& strKey, Step step, std::size_t nFrameBytes)
{
    benchmark::RegisterBenchmark(strKey.c_str(), [strKey, step, nFrameBytes](benchmark::State& state) {
        PeerSeconds()[strKey] = RunSteps(state, step, nFrameBytes);
    })->UseManualTime()->Unit(benchmark::kMillisecond);
}

// Runs the filter with the peers between its calls; returns the filter's mean seconds per call
// and sets the peers' means, from the same iterations.
double RunAlternated(benchmark::State& state, const Step& ours, const std::vector<Step>& arrPeers,
                     std::vector<double>* pPeerMeans, std::size_t nFrameBytes)
{
    double dOurs = 0;
    std::vector<double> arrPeerTotals(arrPeers.size(), 0.0);
    for (auto _ : state) {
        const double dSeconds = ours();
        state.SetIterationTime(dSeconds);
        dOurs += dSeconds;
        for (std::size_t i = 0; i < arrPeers.size(); ++i)
            arrPeerTotals[i] += arrPeers[i]();
    }
    const double dIterations = double(state.iterations());
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(nFrameBytes));
    pPeerMeans->clear();
    for (double dTotal : arrPeerTotals)
        pPeerMeans->push_back(dTotal / dIterations);
    return dOurs / dIterations;
}

void RegisterFilter(const SFilter& filter, const SSize& size, EMode mode, std::size_t nFrameBytes)
{
    const std::string strMemcpy = Key("memcpy", size, mode);
#if MENDO_BENCH_OPENCV
    const std::string strOpenCv = Key(std::string("opencv/") + filter.pszName, size, mode);
#endif
    benchmark::RegisterBenchmark(
        Key(std::string("filter/") + filter.pszName, size, mode).c_str(),
        [=](benchmark::State& state) {
            if (mode == EMode::Cold) {
                std::vector<Step> arrPeers{MemcpyStep(size, mode)};
#if MENDO_BENCH_OPENCV
                arrPeers.push_back(OpenCvStep(filter, size, mode));
#endif
                std::vector<double> arrPeerMeans;
                const double dMean = RunAlternated(state, FilterStep(filter, size, mode), arrPeers, &arrPeerMeans,
                                                   nFrameBytes);
                state.counters["x_memcpy"] = dMean / arrPeerMeans[0];
#if MENDO_BENCH_OPENCV
                state.counters["x_opencv"] = dMean / arrPeerMeans[1];
#endif
                return;
            }
            const double dMean = RunSteps(state, FilterStep(filter, size, mode), nFrameBytes);
            state.counters["x_memcpy"] = dMean / PeerMean(strMemcpy, MemcpyStep(size, mode));
#if MENDO_BENCH_OPENCV
            state.counters["x_opencv"] = dMean / PeerMean(strOpenCv, OpenCvStep(filter, size, mode));
#endif
        })
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
}

void RegisterAll()
{
#if MENDO_BENCH_OPENCV
    cv::setNumThreads(1);
#endif
    constexpr std::size_t kMiB = std::size_t(1) << 20;
    benchmark::AddCustomContext("last-level cache (as reported)",
                                std::to_string(filterbench::LastLevelCacheBytes() / kMiB) + " MiB");
    for (const SSize& size : kSizes) {
        const std::size_t nFrameBytes = std::size_t(size.nWidth) * 3 * std::size_t(size.nHeight);
        const std::size_t nPool = filterbench::PoolFrames(size.nWidth, size.nHeight);
        benchmark::AddCustomContext("cold pool " + size.Name(), std::to_string(nPool) + " frames, " +
                                                                    std::to_string(nPool * nFrameBytes / kMiB) + " MiB");
        for (EMode mode : {EMode::Hot, EMode::Cold}) {
            RegisterPeer(Key("memcpy", size, mode), MemcpyStep(size, mode), nFrameBytes);
            for (const SFilter& filter : kFilters) {
#if MENDO_BENCH_OPENCV
                RegisterPeer(Key(std::string("opencv/") + filter.pszName, size, mode),
                             OpenCvStep(filter, size, mode), nFrameBytes);
#endif
                RegisterFilter(filter, size, mode, nFrameBytes);
            }
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RegisterAll();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
