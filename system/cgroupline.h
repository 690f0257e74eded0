#pragma once
// One line of /proc/self/cgroup, "hierarchy:controllers:path": version 2 names its group on a
// line "0::path", version 1 on a line per hierarchy with its controllers.
#include <string>

namespace win32 {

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

} // namespace win32
