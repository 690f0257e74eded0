// The inputs of a run of many, and where each one's output goes.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tools/mendo-batch/batchargs.h"

struct CBatchJob {
    std::string strInput;
    std::string strOutput;
    // Why the job cannot run, found before anything is read ("" when it can).
    std::string strRefusal;
};

// The names in a list file ("-": standard input), one a line, or each ended by a NUL byte with
// bNul; empty lines name nothing. False, with the reason in *pstrError, when it cannot be read.
bool ReadInputList(const std::string& strList, bool bNul, std::vector<std::string>* pNames, std::string* pstrError);

// The output of strInput in the folder strDir: its base name with .avi for its extension.
// Empty when the input's name has no base name (it ends in a slash, or is "." or "..").
std::string OutputInFolder(const std::string& strDir, const std::string& strInput);

// A job for each input, in order. Two inputs that would write the same output are a fault of
// the list: the later ones are refused, so that none replaces another's output. The whole list
// is planned before its share is taken, so every share sees the same refusals.
std::vector<CBatchJob> PlanJobs(const std::vector<std::string>& inputs, const std::string& strDir);

// Share shard.nIndex of shard.nCount shares: the jobs at positions nIndex, nIndex + nCount, ...
// The shares of one list cover it exactly once, and differ in length by one at most.
std::vector<CBatchJob> ShareOf(std::vector<CBatchJob> jobs, const CBatchShard& shard);
