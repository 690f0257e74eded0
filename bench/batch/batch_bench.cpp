// mendo-batch as a user meets it, against the ffmpeg tool doing the same job in the same run.
//
// Each job is timed as whole processes: a fresh process for every run, in pairs (ours, the
// peer), the order alternating from pair to pair so that a machine whose speed drifts favours
// neither, after one pair that is not counted. Every output is removed and the disk synced
// between runs, outside the timing. Each clip runs pinned with taskset to 1, 2 and 4 of the
// processors this benchmark may use, as a user would pin it, and unpinned. Reported per job: the
// pairs' time ratios (ours / peer) as minimum, median and maximum, and for each side the median
// wall, CPU and system seconds and minor faults, and the peak resident memory.
//
// Clips: 120 frames of 1920x1080 noise, uncompressed, MJPEG and H.264 (B-frames), 600 frames of
// the H.264 one for a long job on two processors, and MJPEG clips of 100, 1000 and 3000 frames for
// the memory of `--filter median`, `--codec ffv1` and `--codec utvideo` over the length of a video. The lossless
// codecs are timed against the ffmpeg tool encoding the same frames with the same codec. They are made once with the ffmpeg
// tool in $MENDO_BENCH_DIR, else $TMPDIR, else /tmp (about 3 GB); each run writes up to 1.5 GB
// there. MENDO_BENCH_RUNS sets the pairs per job (default 5); --benchmark_filter picks jobs
// (e.g. 'copy/h264' or '/1c/'). MENDO_BENCH_BASELINE=DIR, the build tree of another revision,
// adds the jobs 'ab/...': the copy and the median of each clip against that build's mendo-batch,
// an A/B of a change (ratios below 1: this build is faster).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/support/wholeprocess.h"

namespace {

using benchsupport::Command;
using benchsupport::RunResult;
using benchsupport::CoresName;
using benchsupport::Pinned;
using benchsupport::PinList;

constexpr int kFrames = 120;
constexpr int kLongFrames = 600;

struct Clip {
    const char* pszName;
    const char* pszEncoder;  // ffmpeg output options
};

const Clip kRaw{"raw", "-c:v rawvideo -pix_fmt bgr24"};
const Clip kMjpeg{"mjpeg", "-c:v mjpeg -q:v 3 -pix_fmt yuvj420p"};
const Clip kH264{"h264", "-c:v libx264 -preset medium -pix_fmt yuv420p"};

std::string PathOf(const Clip& clip, int nFrames)
{
    return benchsupport::BenchDir() + "/mendo-bench-1080p-noise-" + clip.pszName + "-" + std::to_string(nFrames) +
           ".avi";
}

std::string OursOut() { return benchsupport::BenchDir() + "/mendo-bench-batch-ours.avi"; }
std::string PeerOut() { return benchsupport::BenchDir() + "/mendo-bench-batch-peer.avi"; }

// The peer of every job: the ffmpeg tool writing the same frames as an uncompressed AVI.
Command FfmpegJob(const std::string& strInput)
{
    return {"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-i", strInput, "-c:v", "rawvideo", "-pix_fmt", "bgr24",
            PeerOut()};
}

// Outputs gone and nothing dirty left, so that no run pays for the one before it.
void Clean()
{
    std::remove(OursOut().c_str());
    std::remove(PeerOut().c_str());
    ::sync();
}

int Runs()
{
    const char* psz = std::getenv("MENDO_BENCH_RUNS");
    const int n = psz ? std::atoi(psz) : 0;
    return n > 0 ? n : 5;
}

// One side of a job: medians over its runs, the peak over all of them.
struct Side {
    double dWall = 0;
    double dCpu = 0;
    double dSystem = 0;
    double dMinorFaults = 0;
    double dPeakMiB = 0;
};

struct Row {
    std::string strJob;
    double dRatioMin = 0;
    double dRatio = 0;  // the median
    double dRatioMax = 0;
    Side ours;
    Side peer;
    bool bMemoryOnly = false;
};
std::vector<Row> g_rows;

class SideRuns {
public:
    void Add(const RunResult& result)
    {
        m_wall.push_back(result.dWallSeconds);
        m_cpu.push_back(result.dCpuSeconds);
        m_system.push_back(result.dSystemSeconds);
        m_faults.push_back(result.dMinorFaults);
        m_dPeakMiB = std::max(m_dPeakMiB, result.dPeakMiB);
    }
    Side Summary() const
    {
        using benchsupport::Median;
        return {Median(m_wall), Median(m_cpu), Median(m_system), Median(m_faults), m_dPeakMiB};
    }

private:
    std::vector<double> m_wall, m_cpu, m_system, m_faults;
    double m_dPeakMiB = 0;
};

// One job: ours against the peer, in alternating pairs. Each iteration is one pair; its time is
// ours.
void Pairs(benchmark::State& state, const std::string& strJob, int nCores, const std::vector<Command>& ours,
           const std::vector<Command>& peer)
{
    if (nCores > 0 && PinList(nCores).empty()) {
        state.SkipWithError("fewer processors than the job is pinned to");
        return;
    }
    const std::vector<Command> oursPinned = Pinned(nCores, ours);
    const std::vector<Command> peerPinned = Pinned(nCores, peer);
    std::vector<double> ratios;
    SideRuns oursRuns, peerRuns;
    int nPair = -1;  // the first pair warms up
    auto RunPair = [&](bool bOursFirst, RunResult* pOurs, RunResult* pPeer) {
        return benchsupport::RunPair(bOursFirst, oursPinned, peerPinned, Clean, pOurs, pPeer);
    };
    RunResult warmOurs, warmPeer;
    if (!RunPair(true, &warmOurs, &warmPeer)) {
        state.SkipWithError(warmOurs.bOk ? "the peer failed" : "mendo-batch failed");
        Clean();
        return;
    }
    for (auto _ : state) {
        ++nPair;
        RunResult resultOurs, resultPeer;
        if (!RunPair(nPair % 2 == 1, &resultOurs, &resultPeer)) {
            state.SkipWithError(resultOurs.bOk ? "the peer failed" : "mendo-batch failed");
            break;
        }
        state.SetIterationTime(resultOurs.dWallSeconds);
        ratios.push_back(resultOurs.dWallSeconds / resultPeer.dWallSeconds);
        oursRuns.Add(resultOurs);
        peerRuns.Add(resultPeer);
    }
    Clean();
    if (ratios.empty())
        return;
    Row row;
    row.strJob = strJob + ", " + CoresName(nCores);
    row.dRatioMin = *std::min_element(ratios.begin(), ratios.end());
    row.dRatio = benchsupport::Median(ratios);
    row.dRatioMax = *std::max_element(ratios.begin(), ratios.end());
    row.ours = oursRuns.Summary();
    row.peer = peerRuns.Summary();
    state.counters["x_peer"] = row.dRatio;
    state.counters["x_peer_min"] = row.dRatioMin;
    state.counters["x_peer_max"] = row.dRatioMax;
    state.counters["ours_sys_s"] = row.ours.dSystem;
    state.counters["peer_sys_s"] = row.peer.dSystem;
    state.counters["ours_minflt"] = row.ours.dMinorFaults;
    state.counters["peer_minflt"] = row.peer.dMinorFaults;
    state.counters["ours_MiB"] = row.ours.dPeakMiB;
    state.counters["peer_MiB"] = row.peer.dPeakMiB;
    g_rows.push_back(row);
}

// The peak memory of one job (`--filter median`, `--codec ffv1`) on one clip: one run, no peer.
void JobMemory(benchmark::State& state, const std::vector<std::string>& options, int nFrames)
{
    const std::string strInput = PathOf(kMjpeg, nFrames);
    Command command = {MENDO_BATCH_PATH, "-y"};
    command.insert(command.end(), options.begin(), options.end());
    command.insert(command.end(), {strInput, OursOut()});
    double dPeakMiB = 0;
    for (auto _ : state) {
        Clean();
        const RunResult result = benchsupport::RunCommands({command});
        if (!result.bOk) {
            state.SkipWithError("mendo-batch failed");
            break;
        }
        state.SetIterationTime(result.dWallSeconds);
        dPeakMiB = std::max(dPeakMiB, result.dPeakMiB);
    }
    Clean();
    state.counters["peak_MiB"] = dPeakMiB;
    Row row;
    row.strJob = options.back() + ", mjpeg, " + std::to_string(nFrames) + " frames (memory only)";
    row.ours.dPeakMiB = dPeakMiB;
    row.bMemoryOnly = true;
    g_rows.push_back(row);
}

void Register(const std::string& strName, const std::string& strJob, int nCores, std::vector<Command> ours,
              std::vector<Command> peer)
{
    benchmark::RegisterBenchmark((strName + "/" + CoresName(nCores)).c_str(),
                                 [=](benchmark::State& state) { Pairs(state, strJob, nCores, ours, peer); })
        ->Iterations(Runs())
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
}

// A copy of one clip, against the ffmpeg tool followed by sync OUT (our output is on the disk
// when the target is replaced, the peer's only once synced) and, when bPlain, against the ffmpeg
// tool alone.
void RegisterCopy(const Clip& clip, int nFrames, int nCores, bool bPlain)
{
    const std::string strInput = PathOf(clip, nFrames);
    const std::string strName = std::string("copy/") + clip.pszName + "/" + std::to_string(nFrames);
    const std::string strJob = std::string("copy, ") + clip.pszName + ", " + std::to_string(nFrames);
    const Command ours = {MENDO_BATCH_PATH, "-y", strInput, OursOut()};
    Register(strName + "/peer_synced", strJob + " vs ffmpeg + sync OUT", nCores, {ours},
             {FfmpegJob(strInput), {"sync", PeerOut()}});
    if (bPlain)
        Register(strName, strJob + " vs ffmpeg", nCores, {ours}, {FfmpegJob(strInput)});
}

// With a baseline build: the copy and `--filter median` of each clip by this build against the
// same by the baseline's mendo-batch, at 1, 2 and 4 processors and unpinned.
void RegisterBaseline(const std::string& strBaseline)
{
    const std::string strTheirs = strBaseline + "/tools/mendo-batch/mendo-batch";
    for (const Clip* pClip : {&kRaw, &kMjpeg, &kH264}) {
        const std::string strInput = PathOf(*pClip, kFrames);
        for (const int nCores : {1, 2, 4, 0}) {
            for (const bool bMedian : {false, true}) {
                Command ours = {MENDO_BATCH_PATH};
                Command theirs = {strTheirs};
                for (Command* pCommand : {&ours, &theirs}) {
                    if (bMedian)
                        pCommand->insert(pCommand->end(), {"--filter", "median"});
                    pCommand->push_back(strInput);
                }
                ours.push_back(OursOut());
                theirs.push_back(PeerOut());
                const std::string strJob = std::string(bMedian ? "median" : "copy") + ", " + pClip->pszName;
                Register("ab/" + std::string(bMedian ? "median/" : "copy/") + pClip->pszName,
                         strJob + " vs the baseline build", nCores, {ours}, {theirs});
            }
        }
    }
}

void PrintSide(const Side& side)
{
    std::printf(" %7.2f %7.2f %6.2f %8.0f %6.0f", side.dWall, side.dCpu, side.dSystem, side.dMinorFaults, side.dPeakMiB);
}

} // namespace

int main(int argc, char** argv)
{
    for (const Clip* pClip : {&kRaw, &kMjpeg, &kH264}) {
        if (!benchsupport::MakeNoiseClip(PathOf(*pClip, kFrames), pClip->pszEncoder, kFrames)) {
            std::fprintf(stderr, "cannot make %s (is the ffmpeg tool installed?)\n", PathOf(*pClip, kFrames).c_str());
            return 1;
        }
    }
    if (!benchsupport::MakeNoiseClip(PathOf(kH264, kLongFrames), kH264.pszEncoder, kLongFrames)) {
        std::fprintf(stderr, "cannot make %s\n", PathOf(kH264, kLongFrames).c_str());
        return 1;
    }
    for (const int nFrames : {100, 1000, 3000}) {
        if (!benchsupport::MakeNoiseClip(PathOf(kMjpeg, nFrames), kMjpeg.pszEncoder, nFrames)) {
            std::fprintf(stderr, "cannot make %s\n", PathOf(kMjpeg, nFrames).c_str());
            return 1;
        }
    }
    if (!benchsupport::BaselineDir().empty())
        RegisterBaseline(benchsupport::BaselineDir());
    for (const Clip* pClip : {&kRaw, &kMjpeg, &kH264}) {
        for (const int nCores : {1, 2, 4, 0})
            RegisterCopy(*pClip, kFrames, nCores, nCores == 4 || nCores == 0);
    }
    RegisterCopy(kH264, kLongFrames, 2, true);
    Register("median/h264", "median, h264 vs ffmpeg (copy)", 0,
             {{MENDO_BATCH_PATH, "-y", "--filter", "median", PathOf(kH264, kFrames), OursOut()}},
             {FfmpegJob(PathOf(kH264, kFrames))});
    for (const char* pszCodec : {"ffv1", "utvideo"}) {
        for (const Clip* pClip : {&kRaw, &kMjpeg}) {
            const std::string strInput = PathOf(*pClip, kFrames);
            for (const int nCores : {2, 4, 0})
                Register(std::string(pszCodec) + "/" + pClip->pszName,
                         std::string(pszCodec) + ", " + pClip->pszName + " vs ffmpeg -c:v " + pszCodec, nCores,
                         {{MENDO_BATCH_PATH, "-y", "--codec", pszCodec, strInput, OursOut()}},
                         {{"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-i", strInput, "-c:v", pszCodec,
                           PeerOut()}});
        }
        // From MJPEG the ffmpeg tool keeps the decoder's 4:2:0 and encodes half the samples we do;
        // told to keep the pictures in RGB, as we store them, it does the same work.
        const char* pszRgb = std::string(pszCodec) == "ffv1" ? "bgr0" : "gbrp";
        const std::string strInput = PathOf(kMjpeg, kFrames);
        for (const int nCores : {2, 4})
            Register(std::string(pszCodec) + "/mjpeg/peer_rgb",
                     std::string(pszCodec) + ", mjpeg vs ffmpeg -c:v " + pszCodec + " -pix_fmt " + pszRgb, nCores,
                     {{MENDO_BATCH_PATH, "-y", "--codec", pszCodec, strInput, OursOut()}},
                     {{"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-i", strInput, "-c:v", pszCodec, "-pix_fmt",
                       pszRgb, PeerOut()}});
    }
    const std::vector<std::vector<std::string>> memoryJobs = {
        {"--filter", "median"}, {"--codec", "ffv1"}, {"--codec", "utvideo"}};
    for (const auto& options : memoryJobs) {
        for (const int nFrames : {100, 1000, 3000}) {
            benchmark::RegisterBenchmark(("memory/" + options.back() + "/" + std::to_string(nFrames)).c_str(),
                                         [options, nFrames](benchmark::State& state) { JobMemory(state, options, nFrames); })
                ->Iterations(1)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond);
        }
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    std::printf("\n%-52s %20s | %-44s | %-44s\n", "job (1920x1080 noise)", "x_peer", "ours (medians; peak)",
                "peer (medians; peak)");
    std::printf("%-52s %6s %6s %6s | %7s %7s %6s %8s %6s | %7s %7s %6s %8s %6s\n", "", "min", "median", "max", "wall s",
                "cpu s", "sys s", "minflt", "MiB", "wall s", "cpu s", "sys s", "minflt", "MiB");
    for (const Row& row : g_rows) {
        if (row.bMemoryOnly) {
            std::printf("%-52s %6s %6s %6s | %7s %7s %6s %8s %6.0f |\n", row.strJob.c_str(), "", "", "", "", "", "", "",
                        row.ours.dPeakMiB);
            continue;
        }
        std::printf("%-52s %6.2f %6.2f %6.2f |", row.strJob.c_str(), row.dRatioMin, row.dRatio, row.dRatioMax);
        PrintSide(row.ours);
        std::printf(" |");
        PrintSide(row.peer);
        std::printf("\n");
    }
    return 0;
}
