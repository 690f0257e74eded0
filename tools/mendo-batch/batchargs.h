// The command line of mendo-batch.
//
//   mendo-batch [--filter none|NAME[,NAME...]] [--codec raw|ffv1|utvideo] [--rate 15|source|N/D]
//               INPUT.avi OUTPUT.avi                       (NAME: a filter of filtertable.h)
//               [--frames A-B] INPUT.avi OUTPUT.avi
//   mendo-batch --join PART.avi... OUTPUT.avi
//   mendo-batch --info [--json] INPUT.avi
//   mendo-batch --help | --version
#pragma once

#include <string>
#include <vector>

#include "platform/win32/windef.h"

enum class BatchCommand { Filter, Join, Info, Help, Version };

// How the frames are stored: as the program's Save stores them, or losslessly compressed.
enum class BatchCodec { Raw, Ffv1, UtVideo };

// The output's frame rate, dwRate / dwScale frames per second; bSource: the input's own.
struct CBatchRate {
    bool bSource = false;
    DWORD dwRate = 15;
    DWORD dwScale = 1;
};

// --frames A-B: frames A to B of the input, counted from 1; B 0 is "to the last frame".
struct CBatchFrames {
    bool bSet = false;
    DWORD nFirst = 1;
    DWORD nLast = 0;
};

struct CBatchArgs {
    BatchCommand command = BatchCommand::Filter;
    std::vector<int> filters;  // applied in this order; empty: the frames as they are
    BatchCodec codec = BatchCodec::Raw;
    CBatchRate rate;
    CBatchFrames frames;
    bool bJson = false;  // --info as one JSON object
    std::string strInput;
    std::string strOutput;
    std::vector<std::string> parts;  // --join: the parts, in order (strOutput the joined file)
};

// Parses the arguments after the program name. False, with the reason in *pstrError, for a
// command line that means nothing.
bool ParseBatchArgs(const std::vector<std::string>& args, CBatchArgs* pArgs, std::string* pstrError);

// The usage text that --help prints and a usage error refers to.
const char* BatchUsage();
