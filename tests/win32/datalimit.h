// Lowers the process's soft data-size limit to its present data size plus a given room, and puts
// the limit back when it goes.
#pragma once

#include <sys/resource.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>

namespace testmem {

inline constexpr std::uint64_t kMiB = 1024 * 1024;

// VmData of /proc/self/status, in bytes; 0 when it cannot be read.
inline std::uint64_t DataInUse()
{
    std::ifstream status("/proc/self/status");
    std::string strLine;
    while (std::getline(status, strLine)) {
        unsigned long long nKiB = 0;
        if (std::sscanf(strLine.c_str(), "VmData: %llu", &nKiB) == 1)
            return std::uint64_t(nKiB) * 1024;
    }
    return 0;
}

class DataLimit {
public:
    explicit DataLimit(std::uint64_t nRoom)
    {
        if (::getrlimit(RLIMIT_DATA, &m_saved) != 0)
            return;
        rlimit lowered = m_saved;
        lowered.rlim_cur = rlim_t(DataInUse() + nRoom);
        m_bSet = (m_saved.rlim_max == RLIM_INFINITY || lowered.rlim_cur <= m_saved.rlim_max) &&
                 ::setrlimit(RLIMIT_DATA, &lowered) == 0;
    }
    ~DataLimit()
    {
        if (m_bSet)
            ::setrlimit(RLIMIT_DATA, &m_saved);
    }
    DataLimit(const DataLimit&) = delete;
    DataLimit& operator=(const DataLimit&) = delete;

    bool IsSet() const { return m_bSet; }
    // TRUE when the limit was unlimited before.
    bool WasUnlimited() const { return m_saved.rlim_cur == RLIM_INFINITY; }

private:
    rlimit m_saved{};
    bool m_bSet = false;
};

} // namespace testmem
