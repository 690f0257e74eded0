/*
 * Works out a processor count as the least of three bounds: the affinity mask, the limit stored by
 * SetProcessorLimit, and the CPU quotas of the control groups. The quota part splits each line of
 * the group list, picks the reader for its cgroup version, and walks from the group up to the
 * mount point, keeping the smallest answer. An empty optional stands for "no quota" throughout, so
 * a file that cannot be read does not lower the count.
 */
#include "system/cpustatus.h"
#include "system/cgroupline.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <sstream>
#include <thread>
#include <cerrno>

namespace {

// ceil(quota / period), at least 1; empty for "max" or anything unreadable.
std::optional<unsigned> QuotaProcessors(long long nQuota, long long nPeriod)
{
    if (nQuota <= 0 || nPeriod <= 0)
        return std::nullopt;
    // Rounds up, so part of a processor counts as a whole one: 150000 over 100000 gives (150000 +
    // 99999) / 100000 = 2.
    return static_cast<unsigned>(std::max<long long>(1, (nQuota + nPeriod - 1) / nPeriod));
}

// A cgroup version 2 cpu.max: "max 100000" or "150000 100000".
std::optional<unsigned> ReadCpuMax(const std::string& strDir)
{
    std::ifstream file(strDir + "/cpu.max");
    long long nQuota = 0;
    long long nPeriod = 0;
    // The word "max" does not parse as a number, so an unlimited group ends here just as a missing
    // file does.
    if (!(file >> nQuota >> nPeriod))
        return std::nullopt;
    return QuotaProcessors(nQuota, nPeriod);
}

// Version 1 keeps quota (-1: none) and period in two files.
std::optional<unsigned> ReadCfsQuota(const std::string& strDir)
{
    std::ifstream quota(strDir + "/cpu.cfs_quota_us");
    std::ifstream period(strDir + "/cpu.cfs_period_us");
    long long nQuota = 0;
    long long nPeriod = 0;
    if (!(quota >> nQuota) || !(period >> nPeriod))
        return std::nullopt;
    // A quota of -1 parses, and QuotaProcessors then turns it down.
    return QuotaProcessors(nQuota, nPeriod);
}

// The least quota from the group at strMount + strPath up to the mount point itself.
template <typename Read>
std::optional<unsigned> LeastUpwards(const std::string& strMount, const std::string& strPath, Read read)
{
    std::optional<unsigned> nLeast;
    machine::ForEachGroupUpwards(strMount, strPath, [&](const std::string& strDir) {
        if (std::optional<unsigned> n = read(strDir); n && (!nLeast || *n < *nLeast))
            nLeast = n;
    });
    return nLeast;
}

unsigned AffinityProcessors()
{
    // Large machines have more processors than a cpu_set_t holds; grow the set until it fits.
    for (int nCpus = CPU_SETSIZE; nCpus <= (1 << 16); nCpus *= 2) {
        cpu_set_t* pSet = CPU_ALLOC(nCpus);
        if (!pSet)
            break;
        const std::size_t nSize = CPU_ALLOC_SIZE(nCpus);
        CPU_ZERO_S(nSize, pSet);
        const bool bRead = sched_getaffinity(0, nSize, pSet) == 0;
        const int nCount = bRead ? CPU_COUNT_S(nSize, pSet) : 0;
        CPU_FREE(pSet);
        if (bRead)
            return static_cast<unsigned>(std::max(nCount, 1));
        // EINVAL says the set is smaller than the kernel's mask, so the size doubles, up to 65536;
        // other errors would not go away with a larger set.
        if (errno != EINVAL)
            break;
    }
    // hardware_concurrency may return 0 when the count is unknown.
    return std::max(std::thread::hardware_concurrency(), 1u);
}

} // namespace

namespace machine {

std::optional<unsigned> ControlGroupProcessors(const std::string& strRoot, const std::string& strCgroupList)
{
    std::istringstream list(strCgroupList);
    std::string strLine;
    std::optional<unsigned> nLeast;
    auto take = [&nLeast](std::optional<unsigned> n) {
        if (n && (!nLeast || *n < *nLeast))
            nLeast = n;
    };
    while (std::getline(list, strLine)) {
        CgroupLine line;
        if (!SplitCgroupLine(strLine, &line))
            continue;
        const std::string& strControllers = line.strControllers;
        const std::string& strPath = line.strPath;
        // For "0::/a/b" this reads cpu.max in /a/b, then in /a, then in strRoot itself.
        if (line.strHierarchy == "0" && strControllers.empty()) {
            take(LeastUpwards(strRoot, strPath, ReadCpuMax));
        } else if (machine::NamesController(strControllers, "cpu")) {
            // Version 1 mounts the controller under its own name or beside cpuacct.
            take(LeastUpwards(strRoot + "/" + strControllers, strPath, ReadCfsQuota));
            // A "cpu,cpuacct" hierarchy is looked for under both folder names; one that is not
            // there yields no quota and changes nothing.
            if (strControllers != "cpu")
                take(LeastUpwards(strRoot + "/cpu", strPath, ReadCfsQuota));
        }
    }
    return nLeast;
}

namespace {
// 0 means no limit. Relaxed order is enough, as the number guards no other data.
std::atomic<unsigned> g_nProcessorLimit{0};
}

void SetProcessorLimit(unsigned nLimit) { g_nProcessorLimit.store(nLimit, std::memory_order_relaxed); }

unsigned UsableProcessors()
{
    unsigned n = AffinityProcessors();
    if (const unsigned nLimit = g_nProcessorLimit.load(std::memory_order_relaxed); nLimit != 0)
        n = std::min(n, nLimit);
    std::ifstream file("/proc/self/cgroup");
    std::stringstream list;
    list << file.rdbuf();
    if (std::optional<unsigned> nQuota = ControlGroupProcessors("/sys/fs/cgroup", list.str()))
        n = std::min(n, *nQuota);
    return n;
}

} // namespace machine
