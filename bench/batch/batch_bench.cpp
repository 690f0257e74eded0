// mendo-batch as a user meets it, against the ffmpeg tool doing the same job in the same run.
//
// Each job is timed as whole processes: a fresh process for every run, in pairs (ours, the
// peer), the order alternating from pair to pair so that a machine whose speed drifts favours
// neither, after one pair that is not counted. Every output is removed and the disk synced
// between runs, outside the timing. Reported per job: the median of the pairs' time ratios
// (ours / peer), the median times and the peak resident memory of each side.
//
// Clips: 300 frames of 1920x1080 noise, uncompressed, MJPEG and H.264 (B-frames), and MJPEG clips
// of 100, 1000 and 3000 frames for the memory of `--filter median` over the length of a video.
// They are made once with the ffmpeg tool in $MENDO_BENCH_DIR, else $TMPDIR, else /tmp (about
// 4 GB); each run writes up to 2 GB there. MENDO_BENCH_RUNS sets the pairs per job (default 5).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/support/wholeprocess.h"

namespace {

using benchsupport::Command;
using benchsupport::RunResult;

constexpr int kFrames = 300;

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

struct Row {
    std::string strJob;
    double dRatio;
    double dOursSeconds;
    double dPeerSeconds;
    double dOursMiB;
    double dPeerMiB;
};
std::vector<Row> g_rows;

// One job: ours against the peer, in alternating pairs. Each iteration is one pair; its time is
// ours.
void Pairs(benchmark::State& state, const std::string& strJob, const std::vector<Command>& ours,
           const std::vector<Command>& peer)
{
    std::vector<double> ratios, oursTimes, peerTimes;
    double dOursMiB = 0, dPeerMiB = 0;
    int nPair = -1;  // the first pair warms up
    auto RunPair = [&](bool bOursFirst, RunResult* pOurs, RunResult* pPeer) {
        return benchsupport::RunPair(bOursFirst, ours, peer, Clean, pOurs, pPeer);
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
        oursTimes.push_back(resultOurs.dWallSeconds);
        peerTimes.push_back(resultPeer.dWallSeconds);
        dOursMiB = std::max(dOursMiB, resultOurs.dPeakMiB);
        dPeerMiB = std::max(dPeerMiB, resultPeer.dPeakMiB);
    }
    Clean();
    if (ratios.empty())
        return;
    const Row row{strJob,
                  benchsupport::Median(ratios),
                  benchsupport::Median(oursTimes),
                  benchsupport::Median(peerTimes),
                  dOursMiB,
                  dPeerMiB};
    state.counters["x_peer"] = row.dRatio;
    state.counters["ours_MiB"] = row.dOursMiB;
    state.counters["peer_MiB"] = row.dPeerMiB;
    g_rows.push_back(row);
}

// The peak memory of `--filter median` on one clip: one run, no peer.
void MedianMemory(benchmark::State& state, int nFrames)
{
    const std::string strInput = PathOf(kMjpeg, nFrames);
    double dPeakMiB = 0;
    for (auto _ : state) {
        Clean();
        const RunResult result = benchsupport::RunCommands({{MENDO_BATCH_PATH, "--filter", "median", strInput, OursOut()}});
        if (!result.bOk) {
            state.SkipWithError("mendo-batch failed");
            break;
        }
        state.SetIterationTime(result.dWallSeconds);
        dPeakMiB = std::max(dPeakMiB, result.dPeakMiB);
    }
    Clean();
    state.counters["peak_MiB"] = dPeakMiB;
    g_rows.push_back(Row{"median, mjpeg, " + std::to_string(nFrames) + " frames (memory only)", 0, 0, 0, dPeakMiB, 0});
}

void Register(const std::string& strName, const std::string& strJob, std::vector<Command> ours,
              std::vector<Command> peer)
{
    benchmark::RegisterBenchmark(strName.c_str(),
                                 [=](benchmark::State& state) { Pairs(state, strJob, ours, peer); })
        ->Iterations(Runs())
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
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
    for (const int nFrames : {100, 1000, 3000}) {
        if (!benchsupport::MakeNoiseClip(PathOf(kMjpeg, nFrames), kMjpeg.pszEncoder, nFrames)) {
            std::fprintf(stderr, "cannot make %s\n", PathOf(kMjpeg, nFrames).c_str());
            return 1;
        }
    }
    for (const Clip* pClip : {&kRaw, &kMjpeg, &kH264}) {
        const std::string strInput = PathOf(*pClip, kFrames);
        const Command ours = {MENDO_BATCH_PATH, strInput, OursOut()};
        Register(std::string("copy/") + pClip->pszName, std::string("copy, ") + pClip->pszName + " vs ffmpeg", {ours},
                 {FfmpegJob(strInput)});
        // Our output is on the disk when the target is replaced; the peer's only once synced.
        Register(std::string("copy/") + pClip->pszName + "/peer_synced",
                 std::string("copy, ") + pClip->pszName + " vs ffmpeg + sync OUT", {ours},
                 {FfmpegJob(strInput), {"sync", PeerOut()}});
    }
    Register("median/h264", "median, h264 vs ffmpeg (copy)",
             {{MENDO_BATCH_PATH, "--filter", "median", PathOf(kH264, kFrames), OursOut()}},
             {FfmpegJob(PathOf(kH264, kFrames))});
    for (const int nFrames : {100, 1000, 3000}) {
        benchmark::RegisterBenchmark(("memory/median/" + std::to_string(nFrames)).c_str(),
                                     [nFrames](benchmark::State& state) { MedianMemory(state, nFrames); })
            ->Iterations(1)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    std::printf("\n%-44s %8s %9s %9s %9s %9s\n", "job (1920x1080, noise)", "x_peer", "ours s", "peer s", "ours MiB",
                "peer MiB");
    for (const Row& row : g_rows) {
        if (row.dPeerSeconds > 0)
            std::printf("%-44s %8.2f %9.2f %9.2f %9.0f %9.0f\n", row.strJob.c_str(), row.dRatio, row.dOursSeconds,
                        row.dPeerSeconds, row.dOursMiB, row.dPeerMiB);
        else
            std::printf("%-44s %8s %9s %9s %9.0f %9s\n", row.strJob.c_str(), "", "", "", row.dOursMiB, "");
    }
    return 0;
}
