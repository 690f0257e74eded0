// How many processors the process may keep busy at once: the processors its affinity mask lets it
// run on, no more than its control group's CPU quota allows. Worker and decoder thread counts come
// from here, so that under taskset, in a container with a CPU limit or beside other jobs the
// process starts no more threads than it can run.
#pragma once

#include <optional>
#include <string>

namespace machine {

// At least 1, and no more than a limit that is set.
unsigned UsableProcessors();

// The most processors the process is to keep busy, as its user or its batch system allots them
// (a job given 4 CPUs on a node whose scheduler pins nothing still sees all of the node's); 0
// lifts the limit. Set it before any work starts: thread counts are chosen when work starts.
void SetProcessorLimit(unsigned nLimit);

// The processors the control group's CPU quota allows, rounded up, the least of the quotas of the
// group and the groups above it; empty when none is set. strRoot is where the control group file
// systems are mounted and strCgroupList the text of /proc/self/cgroup (version 2 names the group
// on a "0::" line and reads cpu.max, version 1 on a line with the cpu controller and reads
// cpu.cfs_quota_us and cpu.cfs_period_us).
std::optional<unsigned> ControlGroupProcessors(const std::string& strRoot, const std::string& strCgroupList);

} // namespace machine
