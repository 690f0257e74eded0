// The commands of mendo-batch: the filter pipeline and --info.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "tools/mendo-batch/batchargs.h"
#include "tools/mendo-batch/batchprogress.h"

// Exit statuses.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;

// Reads each frame of the input, filters it in place and writes it, at 15 frames per second,
// one frame at a time. Failures have shown their "Error: ..." box (a line on standard error).
int RunFilter(const CBatchArgs& args);
// Writes strOutput with fnWrite (true when it is done), as a run of one input writes its output:
// each line printed starts with the program's name, and the output is written only where the
// rules allow (an output that exists only with -y, never one of the inputs). fnWrite is told
// whether the file it writes may replace one of that name: false unless -y or the user said so,
// and given the progress to show (nothing with --quiet).
int RunWriting(const CBatchArgs& args, const std::string& strOutput, const std::vector<std::string>& inputs,
               const std::function<bool(bool bMayReplace, CBatchProgress& progress)>& fnWrite);
// Prints the frame count, width, height and bit count of the input as the reader sees them.
int RunInfo(const CBatchArgs& args);
