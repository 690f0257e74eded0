// Whole commands timed as a user meets them: each run a fresh process, its wall time from start
// to exit and its peak memory from the kernel's accounting of the finished child; the folder the
// benchmarks keep their clips in; clips of 1080p noise made with the ffmpeg tool.
#pragma once

#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "files/retry.h"

extern char** environ;

namespace benchsupport {

// $MENDO_BENCH_DIR, else $TMPDIR, else /tmp.
inline std::string BenchDir()
{
    for (const char* pszVar : {"MENDO_BENCH_DIR", "TMPDIR"}) {
        const char* psz = std::getenv(pszVar);
        if (psz && *psz)
            return psz;
    }
    return "/tmp";
}

using Command = std::vector<std::string>;

struct RunResult {
    bool bOk = false;
    double dWallSeconds = 0;
    double dCpuSeconds = 0;  // user and system
    double dSystemSeconds = 0;
    double dMinorFaults = 0;
    double dPeakMiB = 0;  // the largest resident size of any one of the commands
};

// Runs the commands one after another, each in a fresh process with its standard streams on
// /dev/null, stopping at the first that fails. The wall time covers them all.
inline RunResult RunCommands(const std::vector<Command>& commands)
{
    RunResult result;
    const auto start = std::chrono::steady_clock::now();
    result.bOk = true;
    for (const Command& command : commands) {
        std::vector<char*> argv;
        for (const std::string& str : command)
            argv.push_back(const_cast<char*>(str.c_str()));
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        for (int fd = 0; fd <= 2; ++fd)
            posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
        pid_t pid = -1;
        const int nSpawn = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (nSpawn != 0) {
            result.bOk = false;
            break;
        }
        int nStatus = 0;
        rusage usage{};
        const pid_t nWaited = avifile::RetryInterrupted([&] { return ::wait4(pid, &nStatus, 0, &usage); });
        if (nWaited < 0) {
            result.bOk = false;
            break;
        }
        result.dCpuSeconds += double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                              double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
        result.dSystemSeconds += double(usage.ru_stime.tv_sec) + double(usage.ru_stime.tv_usec) / 1e6;
        result.dMinorFaults += double(usage.ru_minflt);
        result.dPeakMiB = std::max(result.dPeakMiB, double(usage.ru_maxrss) / 1024.0);
        if (!WIFEXITED(nStatus) || WEXITSTATUS(nStatus) != 0) {
            result.bOk = false;
            break;
        }
    }
    result.dWallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return result;
}

// The first nCores processors this process may run on, as taskset takes them ("0,1"); empty
// when it may run on fewer.
inline std::string PinList(int nCores)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof(set), &set) != 0)
        return {};
    std::string strList;
    int nTaken = 0;
    for (int i = 0; i < CPU_SETSIZE && nTaken < nCores; ++i) {
        if (!CPU_ISSET(i, &set))
            continue;
        strList += (strList.empty() ? "" : ",") + std::to_string(i);
        ++nTaken;
    }
    return nTaken == nCores ? strList : std::string();
}

// The commands run under taskset on those processors; nCores 0 leaves them unpinned.
inline std::vector<Command> Pinned(int nCores, std::vector<Command> commands)
{
    if (nCores == 0)
        return commands;
    const std::string strList = PinList(nCores);
    for (Command& command : commands)
        command.insert(command.begin(), {"taskset", "-c", strList});
    return commands;
}

inline std::string CoresName(int nCores) { return nCores == 0 ? "unpinned" : std::to_string(nCores) + "c"; }

// A build tree of another revision to time this one against ($MENDO_BENCH_BASELINE), or empty:
// the same jobs run by both builds in alternated pairs, an A/B of a change.
inline std::string BaselineDir()
{
    const char* psz = std::getenv("MENDO_BENCH_BASELINE");
    return psz && *psz ? psz : "";
}

// One pair of runs, ours and the peer's, in the order given; fnBefore runs before each, untimed.
template <class Before>
bool RunPair(bool bOursFirst, const std::vector<Command>& ours, const std::vector<Command>& peer, Before fnBefore,
             RunResult* pOurs, RunResult* pPeer)
{
    for (int nSide = 0; nSide < 2; ++nSide) {
        const bool bOurs = (nSide == 0) == bOursFirst;
        fnBefore();
        *(bOurs ? pOurs : pPeer) = RunCommands(bOurs ? ours : peer);
    }
    return pOurs->bOk && pPeer->bOk;
}

inline double Median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The frames of a clip: 1920x1080 test pattern under strong moving noise, which no codec can
// squeeze away, so that decoding costs what it costs on real footage.
inline std::string NoiseSource()
{
    return "testsrc2=size=1920x1080:rate=30,noise=alls=30:allf=t+u";
}

// Makes strPath with nFrames of NoiseSource() and the ffmpeg output options in encoder (split at
// spaces), unless it is there already. Made under a temporary name, so a clip is never half made.
inline bool MakeNoiseClip(const std::string& strPath, const std::string& strEncoder, int nFrames)
{
    struct stat st {};
    if (::stat(strPath.c_str(), &st) == 0 && st.st_size > 0)
        return true;
    std::fprintf(stderr, "making %s\n", strPath.c_str());
    const std::string strTemp = strPath + ".part.avi";
    Command command = {"ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-y", "-f", "lavfi",
                       "-i", NoiseSource(), "-frames:v", std::to_string(nFrames)};
    std::size_t nStart = 0;
    while (nStart < strEncoder.size()) {
        const std::size_t nEnd = std::min(strEncoder.find(' ', nStart), strEncoder.size());
        if (nEnd > nStart)
            command.push_back(strEncoder.substr(nStart, nEnd - nStart));
        nStart = nEnd + 1;
    }
    command.push_back(strTemp);
    return RunCommands({command}).bOk && std::rename(strTemp.c_str(), strPath.c_str()) == 0;
}

} // namespace benchsupport
