// The commands of mendo-batch: the filter pipeline and --info.
#pragma once

#include "tools/mendo-batch/batchargs.h"

// Exit statuses.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;

// Reads each frame of the input, filters it in place and writes it, at 15 frames per second,
// one frame at a time. Failures have shown their "Error: ..." box (a line on standard error).
int RunFilter(const CBatchArgs& args);
// Prints the frame count, width, height and bit count of the input as the reader sees them.
int RunInfo(const CBatchArgs& args);
