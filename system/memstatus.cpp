#include "system/memstatus.h"
#include "system/cgroupline.h"

#include <sys/resource.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

namespace {

constexpr std::uint64_t kKiB = 1024;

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

// The memory the process's control group still allows: its limit less its present use. Version 2
// names the group on a "0::" line, version 1 on a line with the memory controller.
bool CgroupHeadroom(std::uint64_t* pnBytes)
{
    std::ifstream cgroup("/proc/self/cgroup");
    std::string strLine;
    std::string strLimit;
    std::string strUsage;
    while (std::getline(cgroup, strLine)) {
        win32::CgroupLine line;
        if (!win32::SplitCgroupLine(strLine, &line))
            continue;
        const std::string& strControllers = line.strControllers;
        std::string strPath = line.strPath;
        if (strPath == "/")
            strPath.clear();
        if (strControllers.empty() && strLimit.empty()) {
            strLimit = "/sys/fs/cgroup" + strPath + "/memory.max";
            strUsage = "/sys/fs/cgroup" + strPath + "/memory.current";
        } else if (strControllers == "memory") {
            strLimit = "/sys/fs/cgroup/memory" + strPath + "/memory.limit_in_bytes";
            strUsage = "/sys/fs/cgroup/memory" + strPath + "/memory.usage_in_bytes";
        }
    }
    std::uint64_t nMax = 0;
    std::uint64_t nCurrent = 0;
    if (!ReadNumber(strLimit, &nMax) || !ReadNumber(strUsage, &nCurrent))
        return false;
    *pnBytes = nMax > nCurrent ? nMax - nCurrent : 0;
    return true;
}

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

namespace win32 {

MemoryHeadroom ReadMemoryHeadroom()
{
    MemoryHeadroom headroom;
    std::uint64_t nBytes = 0;
    if (ReadKiBField("/proc/meminfo", "MemAvailable:", &nBytes))
        headroom.nSystem = nBytes;
    if (CgroupHeadroom(&nBytes))
        headroom.nControlGroup = nBytes;
    if (LimitHeadroom(RLIMIT_AS, "VmSize:", &nBytes))
        headroom.nAddressSpace = nBytes;
    if (LimitHeadroom(RLIMIT_DATA, "VmData:", &nBytes))
        headroom.nDataSize = nBytes;
    return headroom;
}

} // namespace win32
