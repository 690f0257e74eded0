// What the system says about the memory the process may still take: the system's available
// memory, the control group's limit and the process's resource limits, each less what is in use.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace machine {

// Each figure is empty when the system does not give it (no such file, no limit set).
struct MemoryHeadroom {
    std::optional<std::uint64_t> nSystem;        // MemAvailable of /proc/meminfo
    std::optional<std::uint64_t> nControlGroup;  // ControlGroupMemory of the process's groups
    std::optional<std::uint64_t> nAddressSpace;  // RLIMIT_AS less the process's VmSize
    std::optional<std::uint64_t> nDataSize;      // RLIMIT_DATA less the process's VmData

    // The least of the figures given: what the process can take before one of them stops it.
    std::uint64_t Least() const
    {
        std::uint64_t n = UINT64_MAX;
        for (const std::optional<std::uint64_t>& nRoom : {nSystem, nControlGroup, nAddressSpace, nDataSize})
            n = nRoom && *nRoom < n ? *nRoom : n;
        return n;
    }
};

// Every figure less what is promised (MemoryPromise).
MemoryHeadroom ReadMemoryHeadroom();

// Memory kept, while it lives, for a part of the process that is set up after the one about to
// size itself from the headroom: mendo-batch opens the reader, whose threads take their share of
// the headroom, before the encoder that needs a large buffer of its own.
class MemoryPromise {
public:
    explicit MemoryPromise(std::uint64_t nBytes);
    ~MemoryPromise();
    MemoryPromise(const MemoryPromise&) = delete;
    MemoryPromise& operator=(const MemoryPromise&) = delete;

private:
    const std::uint64_t m_nBytes;
};

// The memory the control groups still allow: the least of limit less usage over the process's
// group and every group above it (a job's limit is often set on the group above the process's
// own); empty when none of them has a limit. The inactive file cache in a group's memory.stat,
// which the kernel reclaims before it fails an allocation, counts as room. strRoot is where the
// control group file systems are mounted and strCgroupList the text of /proc/self/cgroup:
// version 2 names the group on a "0::" line and keeps memory.max and memory.current, version 1
// on a line with the memory controller and keeps memory.limit_in_bytes and
// memory.usage_in_bytes under its own mount.
std::optional<std::uint64_t> ControlGroupMemory(const std::string& strRoot, const std::string& strCgroupList);

} // namespace machine
