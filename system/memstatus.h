// What the system says about the memory the process may still take: the system's available
// memory, the control group's limit and the process's resource limits, each less what is in use.
#pragma once

#include <cstdint>
#include <optional>

namespace win32 {

// Each figure is empty when the system does not give it (no such file, no limit set).
struct MemoryHeadroom {
    std::optional<std::uint64_t> nSystem;        // MemAvailable of /proc/meminfo
    std::optional<std::uint64_t> nControlGroup;  // the control group's limit less its usage
    std::optional<std::uint64_t> nAddressSpace;  // RLIMIT_AS less the process's VmSize
    std::optional<std::uint64_t> nDataSize;      // RLIMIT_DATA less the process's VmData
};

MemoryHeadroom ReadMemoryHeadroom();

} // namespace win32
