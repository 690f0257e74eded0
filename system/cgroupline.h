#pragma once
// One line of /proc/self/cgroup, "hierarchy:controllers:path": version 2 names its group on a
// line "0::path", version 1 on a line per hierarchy with its controllers.
#include <string>

namespace machine {

struct CgroupLine {
    std::string strHierarchy;
    std::string strControllers;
    std::string strPath;
};

inline bool SplitCgroupLine(const std::string& strLine, CgroupLine* pLine)
{
    const std::size_t nColon = strLine.find(':');
    const std::size_t nPath = nColon == std::string::npos ? nColon : strLine.find(':', nColon + 1);
    if (nPath == std::string::npos)
        return false;
    pLine->strHierarchy = strLine.substr(0, nColon);
    pLine->strControllers = strLine.substr(nColon + 1, nPath - nColon - 1);
    pLine->strPath = strLine.substr(nPath + 1);
    return true;
}

// Calls fn with the folder of the group at strMount + strPath, then of each group above it up to
// the mount point itself: a limit set on any of them holds for the process too.
template <typename Fn>
void ForEachGroupUpwards(const std::string& strMount, std::string strPath, Fn fn)
{
    for (;;) {
        fn(strMount + strPath);
        if (strPath.empty() || strPath == "/")
            return;
        strPath.erase(strPath.rfind('/'));
    }
}

// Whether a comma-separated list of controllers ("cpu,cpuacct") names strName.
inline bool NamesController(const std::string& strControllers, const std::string& strName)
{
    std::size_t nStart = 0;
    for (;;) {
        const std::size_t nEnd = strControllers.find(',', nStart);
        if (strControllers.compare(nStart, nEnd == std::string::npos ? std::string::npos : nEnd - nStart, strName) == 0)
            return true;
        if (nEnd == std::string::npos)
            return false;
        nStart = nEnd + 1;
    }
}

} // namespace machine
