// Playback speed: frames shown per second by the play loop with a play delay of 0, on Qt's
// offscreen platform, for 640x480 and 1920x1080 without a filter and with the median.
//
// One step of the loop copies the frame out of the list, paints both panels (which copies the
// frame again and runs the filter over it), sleeps 0 ms and pumps one message. Next to the
// loop's time per frame, each run measures the bare filter on the same frames and a memcpy of
// one frame, and reports the ratios:
//   vs_memcpy          time per shown frame / memcpy of one frame
//   vs_filter          time per shown frame / the bare filter (no filter: not reported)
//   vs_filter_2copies  time per shown frame / (bare filter + 2 memcpy); the goal is <= 1
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "app/mainfrm.h"
#include "app/mendo.h"
#include "app/mendodoc.h"
#include "filters/filters.h"
#include "res/resource.h"
#include "tests/support/testing.h"
#include "view/mendoview.h"

namespace {

using Clock = std::chrono::steady_clock;

// Frames in one pass: enough that a pass does not run from the cache.
int FramesFor(int nWidth) { return nWidth >= 1920 ? 16 : 64; }

CFrameList MakeFrames(int nWidth, int nHeight, int nCount)
{
    std::mt19937 rng(7);
    CFrameList frames;
    frames.reserve(std::size_t(nCount));
    for (int i = 0; i < nCount; ++i) {
        CDib dib;
        if (!dib.Create(DWORD(nWidth), DWORD(nHeight), 24))
            std::abort();
        BYTE* p = dib.GetBits();
        const std::size_t nBytes = std::size_t(dib.GetLineWidth()) * dib.GetHeight();
        for (std::size_t j = 0; j < nBytes; ++j)
            p[j] = BYTE(rng());
        frames.push_back(std::move(dib));
    }
    return frames;
}

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// The bare filter per frame, in place on copies made outside the timing.
double FilterSeconds(const CFrameList& frames, int nFilter)
{
    if (nFilter == FILTER_NONE)
        return 0;
    CFrameList work = frames;
    const auto t0 = Clock::now();
    for (CDib& dib : work)
        ApplyFilter(&dib, nFilter);
    return Seconds(Clock::now() - t0) / double(work.size());
}

double CopySeconds(const CFrameList& frames)
{
    const std::size_t nBytes = frames[0].GetSize();
    std::vector<BYTE> dst(nBytes);
    const auto t0 = Clock::now();
    for (const CDib& dib : frames) {
        std::memcpy(dst.data(), dib.GetBits() - sizeof(BITMAPINFOHEADER), nBytes);
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    return Seconds(Clock::now() - t0) / double(frames.size());
}

// The program's window with a video of the given frames loaded, large enough for both panels.
class LoadedProgram {
public:
    LoadedProgram(CFrameList frames, int nFilter)
        : m_template(IDR_MAINFRAME, RUNTIME_CLASS(CMendoDoc), RUNTIME_CLASS(CMainFrame), RUNTIME_CLASS(CMendoView))
    {
        framework::test::InitApplication();
        if (!m_template.OpenDocumentFile(nullptr))
            std::abort();
        m_pFrame = DYNAMIC_DOWNCAST(CMainFrame, AfxGetMainWnd());
        if (!m_pFrame)
            std::abort();
        m_pView = DYNAMIC_DOWNCAST(CMendoView, m_pFrame->GetActiveView());
        if (!m_pView)
            std::abort();
        const int nWidth = int(frames[0].GetWidth());
        const int nHeight = int(frames[0].GetHeight());
        m_pFrame->MoveWindow(0, 0, 2 * nWidth + 40, nHeight + 200);
        m_pFrame->ShowWindow(SW_SHOW);
        m_pView->m_arrFrames = std::move(frames);
        g_nFrameCount = int(m_pView->m_arrFrames.size());
        g_nFrameWidth = nWidth;
        g_nFrameHeight = nHeight;
        g_nFilter = nFilter;
        g_nPlayDelay = 0;
        g_nSkipFactor = 1;
        g_strVideoName = "bench.avi";
        g_bVideoLoaded = TRUE;
        m_pFrame->m_wndSlider.SetRange(0, g_nFrameCount - 1);
        m_pView->OnHScroll(SB_THUMBPOSITION, 0, nullptr);
        framework::test::RunUntilIdle();
    }
    ~LoadedProgram()
    {
        m_pFrame->DestroyWindow();
        framework::test::RunUntilIdle();
        g_bVideoLoaded = FALSE;
        g_nFrameCount = 0;
    }
    LoadedProgram(const LoadedProgram&) = delete;
    LoadedProgram& operator=(const LoadedProgram&) = delete;

    // One pass over every frame, from frame 0 (the slider rests on the last frame after a pass,
    // so the start rule begins at 0).
    void PlayPass() { m_pView->PlayFrames(); }

private:
    CSingleDocTemplate m_template;
    CMainFrame* m_pFrame = nullptr;
    CMendoView* m_pView = nullptr;
};

void BM_Playback(benchmark::State& state)
{
    const int nWidth = int(state.range(0));
    const int nHeight = int(state.range(1));
    const int nFilter = int(state.range(2));
    const int nFrames = FramesFor(nWidth);
    CFrameList frames = MakeFrames(nWidth, nHeight, nFrames);
    const double nFilterTime = FilterSeconds(frames, nFilter);
    const double nCopyTime = CopySeconds(frames);
    LoadedProgram program(std::move(frames), nFilter);
    program.PlayPass();  // the surfaces and the filtered image reach their size once

    double nPlayed = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        program.PlayPass();
        const double nElapsed = Seconds(Clock::now() - t0);
        state.SetIterationTime(nElapsed);
        nPlayed += nElapsed;
    }
    const double nPerFrame = nPlayed / double(state.iterations()) / nFrames;
    state.SetItemsProcessed(state.iterations() * nFrames);
    state.counters["ms_per_frame"] = nPerFrame * 1e3;
    state.counters["vs_memcpy"] = nPerFrame / nCopyTime;
    if (nFilter != FILTER_NONE)
        state.counters["vs_filter"] = nPerFrame / nFilterTime;
    state.counters["vs_filter_2copies"] = nPerFrame / (nFilterTime + 2 * nCopyTime);
    state.SetLabel(nFilter == FILTER_NONE ? "no filter" : "median");
}

BENCHMARK(BM_Playback)
    ->ArgNames({"w", "h", "filter"})
    ->Args({640, 480, FILTER_NONE})
    ->Args({640, 480, FILTER_MEDIAN})
    ->Args({1920, 1080, FILTER_NONE})
    ->Args({1920, 1080, FILTER_MEDIAN})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // The offscreen platform unless the caller chose one.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
