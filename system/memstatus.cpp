#include "system/memstatus.h"
#include "system/cgroupline.h"

#include <sys/resource.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

namespace {

constexpr std::uint64_t kKiB = 1024;
// Memory kept for a part of the process that is set up later, off every figure.
std::atomic<std::uint64_t> g_nPromised{0};

// A "Name:   123 kB" line of /proc/meminfo or /proc/self/status, in bytes.
bool ReadKiBField(const char* pszPath, const char* pszName, std::uint64_t* pnBytes)
{
    std::ifstream file(pszPath);
    std::string strLine;
    const std::size_t nNameLength = std::strlen(pszName);
    while (std::getline(file, strLine)) {
        if (strLine.compare(0, nNameLength, pszName) != 0)
            continue;
        unsigned long long nKiB = 0;
        if (std::sscanf(strLine.c_str() + nNameLength, " %llu", &nKiB) != 1)
            return false;
        *pnBytes = nKiB * kKiB;
        return true;
    }
    return false;
}

bool ReadNumber(const std::string& strPath, std::uint64_t* pnValue)
{
    std::ifstream file(strPath);
    unsigned long long n = 0;
    if (!(file >> n))
        return false;  // also "max": no limit
    *pnValue = n;
    return true;
}

// Version 1 says "no limit" with the largest count of pages it keeps, far above any memory.
constexpr std::uint64_t kNoLimitAbove = std::uint64_t(1) << 60;

// A "name value" line of a group's memory.stat; 0 when it has none.
std::uint64_t StatField(const std::string& strPath, const std::string& strName)
{
    std::ifstream file(strPath);
    std::string strKey;
    unsigned long long n = 0;
    while (file >> strKey >> n) {
        if (strKey == strName)
            return n;
    }
    return 0;
}

// The files of one version's groups.
struct GroupFiles {
    const char* pszLimit;
    const char* pszUsage;
    const char* pszInactiveFile;  // in memory.stat: cached file pages the kernel takes back first
};
constexpr GroupFiles kVersion2 = {"memory.max", "memory.current", "inactive_file"};
constexpr GroupFiles kVersion1 = {"memory.limit_in_bytes", "memory.usage_in_bytes", "total_inactive_file"};

// What the group in strDir still allows: its limit less its use; empty without a limit. The use
// counts the page cache of the files the process reads and writes, whose inactive part the
// kernel gives back before it fails an allocation: that part is room too.
std::optional<std::uint64_t> GroupRoom(const std::string& strDir, const GroupFiles& files)
{
    std::uint64_t nLimit = 0;
    std::uint64_t nUsage = 0;
    if (!ReadNumber(strDir + "/" + files.pszLimit, &nLimit) || nLimit >= kNoLimitAbove ||
        !ReadNumber(strDir + "/" + files.pszUsage, &nUsage))
        return std::nullopt;
    const std::uint64_t nCache = StatField(strDir + "/memory.stat", files.pszInactiveFile);
    nUsage = nUsage > nCache ? nUsage - nCache : 0;
    return nLimit > nUsage ? nLimit - nUsage : 0;
}

} // namespace

namespace machine {

std::optional<std::uint64_t> ControlGroupMemory(const std::string& strRoot, const std::string& strCgroupList)
{
    std::optional<std::uint64_t> nLeast;
    auto take = [&nLeast](std::optional<std::uint64_t> n) {
        if (n && (!nLeast || *n < *nLeast))
            nLeast = n;
    };
    std::istringstream list(strCgroupList);
    std::string strLine;
    while (std::getline(list, strLine)) {
        CgroupLine line;
        if (!SplitCgroupLine(strLine, &line))
            continue;
        if (line.strHierarchy == "0" && line.strControllers.empty()) {
            ForEachGroupUpwards(strRoot, line.strPath, [&](const std::string& strDir) {
                take(GroupRoom(strDir, kVersion2));
            });
        } else if (NamesController(line.strControllers, "memory")) {
            ForEachGroupUpwards(strRoot + "/" + line.strControllers, line.strPath, [&](const std::string& strDir) {
                take(GroupRoom(strDir, kVersion1));
            });
        }
    }
    return nLeast;
}

} // namespace machine

namespace {

// What a resource limit leaves beyond the present use named by a /proc/self/status field.
bool LimitHeadroom(int nResource, const char* pszUsedField, std::uint64_t* pnBytes)
{
    rlimit limit{};
    if (getrlimit(nResource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return false;
    std::uint64_t nUsed = 0;
    ReadKiBField("/proc/self/status", pszUsedField, &nUsed);
    *pnBytes = limit.rlim_cur > nUsed ? limit.rlim_cur - nUsed : 0;
    return true;
}

} // namespace

namespace machine {

MemoryHeadroom ReadMemoryHeadroom()
{
    MemoryHeadroom headroom;
    std::uint64_t nBytes = 0;
    if (ReadKiBField("/proc/meminfo", "MemAvailable:", &nBytes))
        headroom.nSystem = nBytes;
    std::ifstream cgroup("/proc/self/cgroup");
    std::stringstream list;
    list << cgroup.rdbuf();
    headroom.nControlGroup = ControlGroupMemory("/sys/fs/cgroup", list.str());
    if (LimitHeadroom(RLIMIT_AS, "VmSize:", &nBytes))
        headroom.nAddressSpace = nBytes;
    if (LimitHeadroom(RLIMIT_DATA, "VmData:", &nBytes))
        headroom.nDataSize = nBytes;
    const std::uint64_t nPromised = g_nPromised.load(std::memory_order_relaxed);
    for (std::optional<std::uint64_t>* pRoom :
         {&headroom.nSystem, &headroom.nControlGroup, &headroom.nAddressSpace, &headroom.nDataSize}) {
        if (*pRoom)
            **pRoom = **pRoom > nPromised ? **pRoom - nPromised : 0;
    }
    return headroom;
}

MemoryPromise::MemoryPromise(std::uint64_t nBytes) : m_nBytes(nBytes) { g_nPromised.fetch_add(nBytes); }

MemoryPromise::~MemoryPromise() { g_nPromised.fetch_sub(m_nBytes); }

} // namespace machine
