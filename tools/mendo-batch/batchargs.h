// The command line of mendo-batch.
//
//   mendo-batch [options] [--frames A-B] INPUT.avi OUTPUT.avi
//   mendo-batch [options] -o DIR [--from LIST [-0]] [--shard I/N] [INPUT...]
//   mendo-batch [-y|-n] --join PART.avi... OUTPUT.avi
//   mendo-batch --info [--json] INPUT.avi
//   mendo-batch --help | --version
//
// options: --filter none|NAME[,NAME...] (NAME: a filter of filtertable.h), --codec NAME (a codec of codectable.h),
// --rate 15|source|N|N.F|N/D, -y|-n, -q|-v, --threads N
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "codecs/codectable.h"
#include "platform/win32/windef.h"

enum class BatchCommand { Filter, Join, Info, Help, Version };

// What happens to an output that exists: asked on a terminal (and refused without one), always
// replaced (-y), never replaced (-n).
enum class BatchOverwrite { Ask, Always, Never };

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

// Share nIndex (from 0) of nCount shares of the inputs.
struct CBatchShard {
    unsigned nIndex = 0;
    unsigned nCount = 1;
};

struct CBatchArgs {
    BatchCommand command = BatchCommand::Filter;
    std::vector<int> filters;  // applied in this order; empty: the frames as they are
    // How the frames are stored: as the program's Save stores them, or losslessly compressed.
    const avifile::SCodecInfo* pCodec = &avifile::RawCodec();
    CBatchRate rate;
    CBatchFrames frames;
    BatchOverwrite overwrite = BatchOverwrite::Ask;
    bool bQuiet = false;  // errors only: no progress, no warnings, no closing line after a clean run
    bool bVerbose = false;  // FFmpeg's libraries' warnings and errors too (never with bQuiet)
    unsigned nThreads = 0;  // --threads; 0: the processors the process may use
    bool bJson = false;  // --info as one JSON object
    // The form of one input and its output (and --info's input).
    std::string strInput;
    std::string strOutput;
    std::vector<std::string> parts;  // --join: the parts, in order (strOutput the joined file)
    // The form of many inputs: each written to strOutputDir under its own base name.
    bool bMany = false;
    std::string strOutputDir;
    std::vector<std::string> inputs;  // those named on the command line, before the list's
    std::optional<std::string> fromList;  // --from: a file of inputs, "-" for standard input
    bool bNulSeparated = false;  // -0: the list's names end in NUL bytes, not newlines
    std::optional<CBatchShard> shard;
};

// Parses the arguments after the program name. False, with the reason in *pstrError, for a
// command line that means nothing.
bool ParseBatchArgs(const std::vector<std::string>& args, CBatchArgs* pArgs, std::string* pstrError);

// The usage text that --help prints and a usage error refers to.
const char* BatchUsage();
