// The command line of mendo-batch.
//
//   mendo-batch [--filter none|NAME] INPUT.avi OUTPUT.avi   (NAME: a filter of filtertable.h)
//   mendo-batch --info [--json] INPUT.avi
//   mendo-batch --help | --version
#pragma once

#include <string>
#include <vector>

enum class BatchCommand { Filter, Info, Help, Version };

struct CBatchArgs {
    BatchCommand command = BatchCommand::Filter;
    int nFilter = 0;  // FILTER_NONE
    bool bJson = false;  // --info as one JSON object
    std::string strInput;
    std::string strOutput;
};

// Parses the arguments after the program name. False, with the reason in *pstrError, for a
// command line that means nothing.
bool ParseBatchArgs(const std::vector<std::string>& args, CBatchArgs* pArgs, std::string* pstrError);

// The usage text that --help prints and a usage error refers to.
const char* BatchUsage();
