// Mendora's first window as a user waits for it, against a minimal Qt 6 window program in the
// same run.
//
// Each run is a fresh process started on an X server of the benchmark's own (Xvfb, no window
// manager), timed from its start until the X server maps its first top-level window, then
// killed. Runs come in pairs (mendo, the minimal window), the order alternating from pair to pair
// so that a machine whose speed drifts favours neither, after one pair that is not counted; each
// job runs pinned with taskset to 2 and 4 of the processors this benchmark may use, and unpinned.
// Reported per job: the pairs' time ratios (mendo / minimal) as minimum, median and maximum, each
// side's minimum, median and maximum milliseconds, and the shared libraries each had loaded when
// its window came up. MENDO_BENCH_RUNS sets the pairs per job (default 7).
#include <benchmark/benchmark.h>

#include <xcb/xcb.h>

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "bench/support/wholeprocess.h"

namespace {

using benchsupport::Command;
using benchsupport::CoresName;
using benchsupport::PinList;
using Clock = std::chrono::steady_clock;

constexpr auto kWindowTimeout = std::chrono::seconds(20);

int Runs()
{
    const char* psz = std::getenv("MENDO_BENCH_RUNS");
    const int n = psz ? std::atoi(psz) : 0;
    return n > 0 ? n : 7;
}

pid_t Spawn(const Command& command, const std::vector<std::string>& environment)
{
    std::vector<char*> argv;
    for (const std::string& str : command)
        argv.push_back(const_cast<char*>(str.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const std::string& str : environment)
        envp.push_back(const_cast<char*>(str.c_str()));
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    for (int fd = 0; fd <= 2; ++fd)
        posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
    pid_t pid = -1;
    const int nSpawn = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return nSpawn == 0 ? pid : -1;
}

void KillAndReap(pid_t pid)
{
    ::kill(pid, SIGKILL);
    int nStatus = 0;
    while (::waitpid(pid, &nStatus, 0) < 0 && errno == EINTR) {
    }
}

// The distinct shared objects a process has mapped.
int SharedLibraries(pid_t pid)
{
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    std::set<std::string> names;
    std::string strLine;
    while (std::getline(maps, strLine)) {
        const std::size_t nPath = strLine.find('/');
        if (nPath != std::string::npos && strLine.find(".so", nPath) != std::string::npos)
            names.insert(strLine.substr(nPath));
    }
    return int(names.size());
}

// An X server of the benchmark's own, and a connection to it that hears every top-level window
// being mapped.
class XServer {
public:
    XServer()
    {
        int fds[2];
        if (::pipe(fds) != 0)
            return;
        const std::string strFd = std::to_string(fds[1]);
        m_pid = Spawn({"Xvfb", "-displayfd", strFd, "-screen", "0", "1280x800x24", "-nolisten", "tcp"},
                      Environment());
        ::close(fds[1]);
        std::string strNumber;
        char ch = 0;
        pollfd pfd{fds[0], POLLIN, 0};
        while (::poll(&pfd, 1, 10000) > 0 && ::read(fds[0], &ch, 1) == 1 && ch != '\n')
            strNumber += ch;
        ::close(fds[0]);
        if (strNumber.empty())
            return;
        m_strDisplay = ":" + strNumber;
        m_pConnection = xcb_connect(m_strDisplay.c_str(), nullptr);
        if (xcb_connection_has_error(m_pConnection))
            return;
        const xcb_screen_t* pScreen = xcb_setup_roots_iterator(xcb_get_setup(m_pConnection)).data;
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(m_pConnection, pScreen->root, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(m_pConnection);
        m_bReady = true;
    }
    ~XServer()
    {
        if (m_pConnection)
            xcb_disconnect(m_pConnection);
        if (m_pid > 0)
            KillAndReap(m_pid);
    }
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    bool Ready() const { return m_bReady; }
    const std::string& Display() const { return m_strDisplay; }

    // Events left from the run before (its windows going) are dropped.
    void Drain()
    {
        while (xcb_generic_event_t* pEvent = xcb_poll_for_event(m_pConnection))
            std::free(pEvent);
    }

    // Waits until a top-level window that is not override-redirect (a menu, a tooltip) is mapped.
    bool WaitForWindow(Clock::time_point deadline)
    {
        const int fd = xcb_get_file_descriptor(m_pConnection);
        for (;;) {
            while (xcb_generic_event_t* pEvent = xcb_poll_for_event(m_pConnection)) {
                const bool bMapped = (pEvent->response_type & 0x7f) == XCB_MAP_NOTIFY &&
                                     !reinterpret_cast<xcb_map_notify_event_t*>(pEvent)->override_redirect;
                std::free(pEvent);
                if (bMapped)
                    return true;
            }
            if (xcb_connection_has_error(m_pConnection))
                return false;
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0)
                return false;
            pollfd pfd{fd, POLLIN, 0};
            ::poll(&pfd, 1, int(left));
        }
    }

    // This process's environment with the display set to this server's and X11 chosen.
    std::vector<std::string> Environment() const
    {
        std::vector<std::string> environment;
        for (char** pp = environ; *pp; ++pp) {
            const std::string str = *pp;
            if (str.starts_with("DISPLAY=") || str.starts_with("WAYLAND_DISPLAY=") || str.starts_with("QT_QPA_PLATFORM="))
                continue;
            environment.push_back(str);
        }
        if (!m_strDisplay.empty()) {
            environment.push_back("DISPLAY=" + m_strDisplay);
            environment.push_back("QT_QPA_PLATFORM=xcb");
        }
        return environment;
    }

private:
    pid_t m_pid = -1;
    std::string m_strDisplay;
    xcb_connection_t* m_pConnection = nullptr;
    bool m_bReady = false;
};

XServer* g_pServer = nullptr;

struct Run {
    bool bOk = false;
    double dMilliseconds = 0;
    int nLibraries = 0;
};

// One run: the program started, timed to its first window, killed.
Run TimeFirstWindow(const Command& command)
{
    Run run;
    g_pServer->Drain();
    const Clock::time_point start = Clock::now();
    const pid_t pid = Spawn(command, g_pServer->Environment());
    if (pid < 0)
        return run;
    run.bOk = g_pServer->WaitForWindow(start + kWindowTimeout);
    run.dMilliseconds = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    run.nLibraries = SharedLibraries(pid);
    KillAndReap(pid);
    return run;
}

struct Spread {
    double dMin = 0, dMedian = 0, dMax = 0;
};

Spread SpreadOf(const std::vector<double>& values)
{
    if (values.empty())
        return {};
    return {*std::min_element(values.begin(), values.end()), benchsupport::Median(values),
            *std::max_element(values.begin(), values.end())};
}

struct Row {
    std::string strJob;
    Spread ratio, ours, peer;
    int nOursLibraries = 0, nPeerLibraries = 0;
};
std::vector<Row> g_rows;

void Pairs(benchmark::State& state, int nCores)
{
    Command ours = {MENDO_PATH}, peer = {MINIMAL_WINDOW_PATH};
    if (nCores > 0) {
        if (PinList(nCores).empty()) {
            state.SkipWithError("fewer processors than the job is pinned to");
            return;
        }
        ours = benchsupport::Pinned(nCores, {ours}).front();
        peer = benchsupport::Pinned(nCores, {peer}).front();
    }
    if (!TimeFirstWindow(ours).bOk || !TimeFirstWindow(peer).bOk) {
        state.SkipWithError("a window did not come up");
        return;
    }
    std::vector<double> ratios, oursMs, peerMs;
    Row row;
    int nPair = 0;
    for (auto _ : state) {
        Run runOurs, runPeer;
        for (int nSide = 0; nSide < 2; ++nSide) {
            const bool bOurs = (nSide == 0) == (nPair % 2 == 0);
            *(bOurs ? &runOurs : &runPeer) = TimeFirstWindow(bOurs ? ours : peer);
        }
        ++nPair;
        if (!runOurs.bOk || !runPeer.bOk) {
            state.SkipWithError(runOurs.bOk ? "the minimal window did not come up" : "mendo's window did not come up");
            return;
        }
        state.SetIterationTime(runOurs.dMilliseconds / 1000.0);
        ratios.push_back(runOurs.dMilliseconds / runPeer.dMilliseconds);
        oursMs.push_back(runOurs.dMilliseconds);
        peerMs.push_back(runPeer.dMilliseconds);
        row.nOursLibraries = runOurs.nLibraries;
        row.nPeerLibraries = runPeer.nLibraries;
    }
    row.strJob = "first window, " + CoresName(nCores);
    row.ratio = SpreadOf(ratios);
    row.ours = SpreadOf(oursMs);
    row.peer = SpreadOf(peerMs);
    state.counters["x_peer"] = row.ratio.dMedian;
    state.counters["x_peer_min"] = row.ratio.dMin;
    state.counters["x_peer_max"] = row.ratio.dMax;
    state.counters["ours_ms"] = row.ours.dMedian;
    state.counters["peer_ms"] = row.peer.dMedian;
    state.counters["ours_libs"] = row.nOursLibraries;
    state.counters["peer_libs"] = row.nPeerLibraries;
    g_rows.push_back(row);
}

void PrintRows()
{
    std::printf("\n%-26s %6s %6s %6s | %-22s | %-22s | %s\n", "", "min", "median", "max", "mendo ms (min/med/max)",
                "minimal ms (min/med/max)", "shared libraries");
    for (const Row& row : g_rows) {
        std::printf("%-26s %6.2f %6.2f %6.2f | %6.0f %6.0f %6.0f   | %6.0f %6.0f %6.0f   | %d vs %d\n",
                    row.strJob.c_str(), row.ratio.dMin, row.ratio.dMedian, row.ratio.dMax, row.ours.dMin,
                    row.ours.dMedian, row.ours.dMax, row.peer.dMin, row.peer.dMedian, row.peer.dMax,
                    row.nOursLibraries, row.nPeerLibraries);
    }
}

} // namespace

int main(int argc, char** argv)
{
    XServer server;
    if (!server.Ready()) {
        std::fprintf(stderr, "firstwindow_bench: Xvfb could not be started (apt install xvfb)\n");
        return 1;
    }
    g_pServer = &server;
    for (const int nCores : {2, 4, 0}) {
        benchmark::RegisterBenchmark(("first_window/" + CoresName(nCores)).c_str(),
                                     [nCores](benchmark::State& state) { Pairs(state, nCores); })
            ->Iterations(Runs())
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    PrintRows();
    g_pServer = nullptr;
    return 0;
}
