/*
 * Turns the words of a command line into a CBatchArgs, or into one message that says why they mean
 * nothing, and builds the usage text. ParseBatchArgs sorts the arguments into file names, switches
 * and options with a value, and TakeValue hands each value to the small parser for its option. The
 * rules between options are checked after that loop, so the order in which options are given does
 * not matter to them. Then one of four forms is filled in: join, info, many inputs, or one input
 * and its output. The parsers report through Fail, and a caller that gets false passes it straight
 * up.
 */
#include "tools/mendo-batch/batchargs.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <limits>
#include <numeric>
#include <string_view>

#include "filters/filtertable.h"
#include "system/failure.h"

namespace {

// The options that take a value, and what the value is called.
struct ValueOption {
    // Compared whole with what stands before the '=', dashes included.
    const char* pszName;
    // Completes "needs a ..." when the value is absent, and names the option in the refusals of
    // --join and --info.
    const char* pszValue;
};
// A name added here needs its own branch in TakeValue: whatever that function does not recognise
// ends up as the output folder.
const ValueOption kValueOptions[] = {{"--filter", "filter"},      {"--codec", "codec"},   {"--rate", "rate"},
                                     {"--output-dir", "folder"}, {"--from", "list"},     {"--shard", "share"},
                                     {"--threads", "number"},    {"--frames", "range of frames"}};

// The one-letter spellings of options.
struct ShortOption {
    const char* pszShort;
    const char* pszLong;
};
// An argument must equal a short spelling exactly, so letters cannot be run together: "-qy" and
// "-oDIR" are unknown options. The long name replaces the short one before any option is tested,
// so both spellings take the same path.
const ShortOption kShortOptions[] = {{"-h", "--help"},         {"-y", "--overwrite"}, {"-n", "--no-overwrite"},
                                     {"-q", "--quiet"},        {"-0", "--null"},      {"-o", "--output-dir"},
                                     {"-v", "--verbose"}};

// One line per name, the help text in a column after the longest of the filters' and the codecs'
// names, so that both lists line up.
std::size_t NameColumn()
{
    // FilterLines prints this name on a line of its own, so it has to be measured too.
    std::size_t nWidth = kNoFilterName.size();
    for (const SFilterInfo& filter : FilterTable())
        nWidth = std::max(nWidth, std::string_view(filter.pszName).size());
    for (const avifile::SCodecInfo& codec : avifile::CodecTable())
        nWidth = std::max(nWidth, std::string_view(codec.pszName).size());
    // Two spaces more than the longest name, so that even that one stands clear of its help text.
    return nWidth + 2;
}

// The name must be one that NameColumn measures: the padding is an unsigned difference, and a name
// longer than the column would wrap it to a huge count.
std::string HelpLine(std::string_view indent, std::string_view name, std::string_view help)
{
    return std::string(indent) + std::string(name) + std::string(NameColumn() - name.size(), ' ') + std::string(help) + "\n";
}

std::string FilterLines(std::string_view indent)
{
    std::string strLines = HelpLine(indent, kNoFilterName, "the frames as they are (the default)");
    for (const SFilterInfo& filter : FilterTable())
        strLines += HelpLine(indent, filter.pszName, filter.pszHelp);
    return strLines;
}

std::string CodecLines(std::string_view indent)
{
    std::string strLines;
    for (const avifile::SCodecInfo& codec : avifile::CodecTable())
        strLines += HelpLine(indent, codec.pszName, codec.pszHelp);
    return strLines;
}

// The filter and codec names come from the tables, so a new entry shows up here by itself. Each
// '+' needs a std::string on one side; neighbouring literals are joined without one.
std::string BuildUsage()
{
    return "Usage: mendo-batch [OPTION...] [--frames A-B] INPUT.avi OUTPUT.avi\n"
           "       mendo-batch [OPTION...] -o DIR [--from LIST [-0]] [--shard I/N] [INPUT...]\n"
           "       mendo-batch [-y|-n] --join PART.avi... OUTPUT.avi\n"
           "       mendo-batch --info [--json] INPUT.avi\n"
           "       mendo-batch --help | --version\n"
           "\n"
           "Reads every frame of INPUT.avi, passes it through each FILTER in turn and writes\n"
           "the frames to OUTPUT.avi, by default as an uncompressed AVI at 15 frames per\n"
           "second, as the program saves. OUTPUT.avi is written under a temporary name and\n"
           "takes its name only once it is complete; it is never one of the inputs.\n"
           "OUTPUT's name ends in .avi, and neither is '-': an AVI needs a file.\n"
           "With -o DIR each INPUT is written to DIR under its own name, ending in .avi;\n"
           "every input is tried, and a closing line counts those done and those failed.\n"
           "\n"
           "  --filter FILTER  the filter every frame passes through, one of:\n" +
           FilterLines("                     ") +
           "                   or a list such as erosion,dilation: each filter works on\n"
           "                   what the one before made, in one pass over the frames\n"
           "  --codec CODEC    how OUTPUT.avi stores the frames, one of:\n" +
           CodecLines("                     ") +
           "  --rate RATE      15 (the default), source (the rate of INPUT.avi), or frames\n"
           "                   per second as N, N.F (25.0, 29.97) or N/D (30000/1001)\n"
           "  --frames A-B     only frames A to B (the first frame is 1; A- runs to the\n"
           "                   last), decoded from the key frame before A: a part of a\n"
           "                   long video, to be joined with the others\n"
           "  --join           write the frames of each PART.avi in turn to OUTPUT.avi,\n"
           "                   the parts' samples copied as they are (" +
           avifile::CodecList(&avifile::SCodecInfo::pszName, ", ") + ")\n"
           "  -y, --overwrite  replace an output that exists\n"
           "  -n, --no-overwrite  never replace an output that exists: skip its input\n"
           "                   (without either, a terminal is asked; without one, refused)\n"
           "  -o, --output-dir DIR  write each input to DIR/NAME.avi\n"
           "  --from LIST      read the inputs from the file LIST ('-': standard input),\n"
           "                   one name a line\n"
           "  -0, --null       with --from: the names end in a NUL byte, not a newline\n"
           "  --shard I/N      work on share I (0 to N-1) of N shares of the inputs, the\n"
           "                   same share of the same list every time\n"
           "  --threads N      use at most N processors (never more than\n"
           "                   SLURM_CPUS_PER_TASK where it is set)\n"
           "  -q, --quiet      print errors only\n"
           "  -v, --verbose    print the warnings and errors of FFmpeg's libraries too\n"
           "  --info           print what INPUT.avi holds: frames, width, height, bit count,\n"
           "                   codec tag and name, frame rate, duration, and the frames its\n"
           "                   header names when they differ from the frames it holds\n"
           "  --json           with --info: the same as one JSON object\n"
           "  --help           print this text\n"
           "  --version        print the version\n"
           "\n"
           "Progress goes to standard error: a bar on a terminal, else a line every 10 s.\n"
           "Exit status: 0 success, 1 failure (of any input), 2 usage error.\n";
}

// The result is false in every case, so that a parser can set its message and leave in one return
// statement.
bool Fail(std::string* pstrError, std::string strError)
{
    *pstrError = std::move(strError);
    return false;
}

// "a,b,c" as filter codes, in order; "none" adds nothing.
bool ParseFilters(const std::string& strList, std::vector<int>* pFilters, std::string* pstrError)
{
    // A second --filter replaces the first list rather than adding to it.
    pFilters->clear();
    std::size_t nStart = 0;
    for (;;) {
        // Without another comma find gives npos, which min turns into the end of the text. For
        // "a,b" the first round has nEnd 1 and takes "a"; the second starts at 2, gets nEnd 3 and
        // takes "b".
        const std::size_t nEnd = std::min(strList.find(',', nStart), strList.size());
        const std::string strName = strList.substr(nStart, nEnd - nStart);
        // Catches an empty value, "a,,b" and a comma at either end.
        if (strName.empty())
            return Fail(pstrError, "--filter: " + avifile::QuotedName(strList, true) + " has an empty filter name");
        // The name may also stand among others: "none,erosion" gives the one code of erosion.
        if (strName != kNoFilterName) {
            const SFilterInfo* pFilter = FindFilterByName(strName);
            if (!pFilter)
                return Fail(pstrError, "unknown filter " + avifile::QuotedName(strName, true));
            pFilters->push_back(pFilter->nCode);
        }
        // Tested on the end of the name, not on the next start: after "a," the loop goes round
        // once more, with nStart equal to the size, and finds the empty name.
        if (nEnd == strList.size())
            return true;
        nStart = nEnd + 1;
    }
}

// *ppCodec is written only when the name is found; until then it keeps the codec it had.
bool ParseCodec(const std::string& strName, const avifile::SCodecInfo** ppCodec, std::string* pstrError)
{
    if (const avifile::SCodecInfo* pCodec = avifile::FindCodecByName(strName)) {
        *ppCodec = pCodec;
        return true;
    }
    return Fail(pstrError, "--codec: unknown codec " + avifile::QuotedName(strName, true) + " (" +
                               avifile::CodecList(&avifile::SCodecInfo::pszName, " or ") + ")");
}

// A whole number from 0 to the largest an AVI header holds, digits only.
bool ParseWhole(std::string_view str, DWORD* pn)
{
    // Refuses an empty text, a sign or a leading space before anything is converted.
    if (str.empty() || str.front() < '0' || str.front() > '9')
        return false;
    std::uint32_t n = 0;
    const auto [pEnd, ec] = std::from_chars(str.data(), str.data() + str.size(), n);
    // The conversion stops at the first character that is no digit, so "15x" is caught by pEnd and
    // 4294967296 by ec. *pn keeps its old value in both cases.
    if (ec != std::errc() || pEnd != str.data() + str.size())
        return false;
    *pn = n;
    return true;
}

// The same from 1 on.
bool ParseCount(std::string_view str, DWORD* pn) { return ParseWhole(str, pn) && *pn != 0; }

// "N.F" (25.0, 29.97) as the smallest fraction that is exactly that many frames per second:
// 29.97 is 2997/100. The NTSC rate that such a number usually stands for is 30000/1001, which a
// user gives as it is.
bool ParseDecimal(std::string_view str, DWORD* pdwRate, DWORD* pdwScale)
{
    // ParseRate calls this only for a text with a dot in it. A second dot lands in the fraction,
    // where the digit test refuses it.
    const std::size_t nDot = str.find('.');
    const std::string_view whole = str.substr(0, nDot), fraction = str.substr(nDot + 1);
    constexpr std::size_t kMostDecimals = 9;  // 10^9 still fits a DWORD scale
    // Digits are needed on both sides: "15." and ".5" are refused.
    if (whole.empty() || fraction.empty() || fraction.size() > kMostDecimals)
        return false;
    const auto allDigits = [](std::string_view digits) {
        return std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    if (!allDigits(whole) || !allDigits(fraction))
        return false;
    // Ten to the number of decimals: 100 for "29.97", 10 for "25.0".
    std::uint64_t nScale = 1;
    for (std::size_t i = 0; i < fraction.size(); ++i)
        nScale *= 10;
    std::uint64_t nWhole = 0, nFraction = 0;
    const auto read = [](std::string_view digits, std::uint64_t* pn) {
        const auto [pEnd, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), *pn);
        return ec == std::errc() && pEnd == digits.data() + digits.size();
    };
    // The limit on nWhole also keeps the next product within 64 bits: 4294967295 times 10^9 is
    // about 4.3 * 10^18, and 2^64 is about 1.8 * 10^19.
    if (!read(whole, &nWhole) || !read(fraction, &nFraction) || nWhole > std::numeric_limits<DWORD>::max())
        return false;
    // 29.97 gives 29 * 100 + 97 = 2997, over a scale of 100.
    std::uint64_t nRate = nWhole * nScale + nFraction;
    // "0.0" is no rate.
    if (nRate == 0)
        return false;
    // 25.0 arrives as 250/10 and leaves as 25/1; 2997/100 has no common factor and stays.
    const std::uint64_t nGcd = std::gcd(nRate, nScale);
    nRate /= nGcd;
    nScale /= nGcd;
    // Tested after the reduction, so that 4294967295.0 passes although its unreduced 42949672950
    // would not fit. The scale needs no test, being 10^9 at most.
    if (nRate > std::numeric_limits<DWORD>::max())
        return false;
    *pdwRate = DWORD(nRate);
    *pdwScale = DWORD(nScale);
    return true;
}

// "source", "N", "N.F" or "N/D": N / D frames per second.
bool ParseRate(const std::string& strRate, CBatchRate* pRate, std::string* pstrError)
{
    *pRate = CBatchRate();
    if (strRate == "source") {
        // dwRate and dwScale keep their defaults of 15 and 1 here, so a reader has to look at
        // bSource first.
        pRate->bSource = true;
        return true;
    }
    const std::size_t nSlash = strRate.find('/');
    const std::string_view view(strRate);
    // The slash is looked for before the dot, so "29.97/1" is read as N/D and fails, its N not
    // being a whole number. N/D is stored as given, not reduced: "50/2" stays 50 and 2. A plain N
    // leaves the scale at the 1 set by the reset above.
    const bool bOk = nSlash != std::string::npos ? ParseCount(view.substr(0, nSlash), &pRate->dwRate) &&
                                                       ParseCount(view.substr(nSlash + 1), &pRate->dwScale)
                     : view.find('.') != std::string_view::npos ? ParseDecimal(view, &pRate->dwRate, &pRate->dwScale)
                                                                : ParseCount(view, &pRate->dwRate);
    if (!bOk)
        return Fail(pstrError, "--rate: " + avifile::QuotedName(strRate, true) +
                                   " is not a frame rate (give source, a number such as 15 or 29.97, or N/D such as "
                                   "30000/1001, with N and D from 1 to 4294967295)");
    return true;
}

// "I/N": share I of N, I from 0 to N - 1.
bool ParseShard(const std::string& strShard, CBatchShard* pShard, std::string* pstrError)
{
    const std::size_t nSlash = strShard.find('/');
    const std::string_view view(strShard);
    // Read into locals, so that *pShard changes only once both numbers have been accepted.
    DWORD nCount = 0, nIndex = 0;
    // The slash has to be tested first: without one, both substr calls would give the whole text,
    // and "4" would be read as share 4 of 4. ParseCount refuses a count of 0, so nCount - 1 below
    // cannot wrap.
    if (nSlash == std::string::npos || !ParseWhole(view.substr(0, nSlash), &nIndex) ||
        !ParseCount(view.substr(nSlash + 1), &nCount))
        return Fail(pstrError, "--shard: " + avifile::QuotedName(strShard, true) +
                                   " is not a share (give I/N, such as 0/4: share I, counted from 0, of N)");
    // With N = 4 the shares are 0 to 3, so "4/4" is refused.
    if (nIndex >= nCount)
        return Fail(pstrError, "--shard: " + avifile::QuotedName(strShard, true) + " names share " +
                                   std::to_string(nIndex) + " of " + std::to_string(nCount) +
                                   ", but the shares are numbered 0 to " + std::to_string(nCount - 1));
    pShard->nIndex = nIndex;
    pShard->nCount = nCount;
    return true;
}

bool ParseThreads(const std::string& strThreads, unsigned* pnThreads, std::string* pstrError)
{
    DWORD n = 0;
    // 0 is refused, which leaves the 0 in CBatchArgs to mean that the option was not given.
    if (!ParseCount(strThreads, &n))
        return Fail(pstrError, "--threads: " + avifile::QuotedName(strThreads, true) +
                                   " is not a number of processors (1 or more)");
    *pnThreads = n;
    return true;
}

// "A-B" or "A-": frames A to B (or to the last), counted from 1.
bool ParseFrames(const std::string& strRange, CBatchFrames* pFrames, std::string* pstrError)
{
    // "10-20" splits at 2 into 10 and 20. "-20" has nothing before its dash and fails in
    // ParseCount.
    const std::size_t nDash = strRange.find('-');
    const std::string_view view(strRange);
    *pFrames = CBatchFrames();
    pFrames->bSet = true;
    bool bOk = nDash != std::string::npos && ParseCount(view.substr(0, nDash), &pFrames->nFirst);
    // For "10-" nothing follows the dash, so nLast stays 0, "to the last frame". A typed 0, as in
    // "10-0", cannot pass for that, since ParseCount refuses it. "5-5" is a range of one frame.
    if (bOk && nDash + 1 < strRange.size())
        bOk = ParseCount(view.substr(nDash + 1), &pFrames->nLast) && pFrames->nLast >= pFrames->nFirst;
    if (!bOk)
        return Fail(pstrError, "--frames: " + avifile::QuotedName(strRange, true) +
                                   " is not a range of frames (give A-B, from frame A to frame B, or A- to the last "
                                   "frame; the first frame is 1 and B is not less than A)");
    return true;
}

// The extension the program's Save asks for, in any case.
bool EndsInAvi(const std::string& strName)
{
    constexpr std::string_view kAvi = ".avi";
    // A name needs something before the extension, so ".avi" alone is refused. The test also keeps
    // the subtraction below from wrapping on shorter names.
    if (strName.size() <= kAvi.size())
        return false;
    for (std::size_t i = 0; i < kAvi.size(); ++i) {
        const char c = strName[strName.size() - kAvi.size() + i];
        // Folds the letters A to Z by hand, so the locale has no say: "X.AVI" and "x.Avi" both
        // pass.
        if ((c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c) != kAvi[i])
            return false;
    }
    return true;
}

// An AVI is read by seeking through it and written by going back to its headers, so neither end
// can be a pipe: "-" (standard input or output, by custom) is refused rather than taken as a name.
bool CheckFileNames(const std::vector<std::string>& files, std::string* pstrError)
{
    for (const std::string& strName : files) {
        // This concerns the file arguments alone, even those after "--". The "-" of --from is
        // stored in fromList and does not come through here.
        if (strName == "-")
            return Fail(pstrError, "'-' cannot be used: an AVI must be a file that can be read and written "
                                   "out of order, not standard input or output");
    }
    return true;
}
} // namespace

const char* BatchUsage()
{
    // Built on the first call and kept until the program ends, so the pointer handed out stays
    // valid and callers must not free it.
    static const std::string s_strUsage = BuildUsage();
    return s_strUsage.c_str();
}

namespace {
// Takes a value option's value into *pArgs.
bool TakeValue(const std::string& strName, const std::string& strValue, CBatchArgs* pArgs, std::string* pstrError)
{
    if (strName == "--filter")
        return ParseFilters(strValue, &pArgs->filters, pstrError);
    if (strName == "--codec")
        return ParseCodec(strValue, &pArgs->pCodec, pstrError);
    if (strName == "--rate")
        return ParseRate(strValue, &pArgs->rate, pstrError);
    // emplace starts from a fresh share, so a repeated --shard replaces the earlier one. That the
    // optional holds a value is what CheckManyForm later takes as "--shard was given".
    if (strName == "--shard")
        return ParseShard(strValue, &pArgs->shard.emplace(), pstrError);
    if (strName == "--threads")
        return ParseThreads(strValue, &pArgs->nThreads, pstrError);
    if (strName == "--frames")
        return ParseFrames(strValue, &pArgs->frames, pstrError);
    // Only --from and --output-dir get this far; the options above have returned with their own
    // parser's answer.
    if (strValue.empty())
        return Fail(pstrError, strName + ": the " + (strName == "--from" ? "list" : "folder") + "'s name is empty");
    if (strName == "--from")
        pArgs->fromList = strValue;
    else {
        // The output folder is what selects the form of many inputs, however many files are named.
        pArgs->bMany = true;
        pArgs->strOutputDir = strValue;
    }
    return true;
}

// The options that only the form of many inputs takes, once the arguments are read.
bool CheckManyForm(const CBatchArgs& args, bool bNul, std::string* pstrError)
{
    // Comes before the bMany test because -0 without a list is refused with or without -o DIR.
    if (bNul && !args.fromList)
        return Fail(pstrError, "-0 goes with --from");
    if (args.bMany)
        return true;
    if (args.fromList)
        return Fail(pstrError, "--from needs -o DIR, the folder its inputs are written to");
    if (args.shard)
        return Fail(pstrError, "--shard needs -o DIR, the folder its inputs are written to");
    return true;
}

bool SetOverwrite(BatchOverwrite overwrite, CBatchArgs* pArgs, std::string* pstrError)
{
    // Ask doubles as "neither given yet". Repeating the same option is accepted; only the opposite
    // one fails.
    if (pArgs->overwrite != BatchOverwrite::Ask && pArgs->overwrite != overwrite)
        return Fail(pstrError, "-y (--overwrite) and -n (--no-overwrite) cannot go together");
    pArgs->overwrite = overwrite;
    return true;
}
} // namespace

// *pArgs is reset at the start and filled along the way, so after false it may hold half of a
// command line and must not be used.
bool ParseBatchArgs(const std::vector<std::string>& args, CBatchArgs* pArgs, std::string* pstrError)
{
    *pArgs = CBatchArgs();
    std::vector<std::string> files;
    bool bInfo = false, bJson = false, bJoin = false, bNul = false, bOptionsEnd = false;
    // Options of what is written, which --info does not take: one with a value (--join takes
    // none either), and -y or -n.
    std::string strValued, strOverwrite;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& strArg = args[i];
        // An empty argument and a lone "-" count as file names. The "-" is kept so that
        // CheckFileNames can refuse it with its own explanation instead of "unknown option".
        if (bOptionsEnd || strArg.empty() || strArg[0] != '-' || strArg == "-") {
            files.push_back(strArg);
            continue;
        }
        if (strArg == "--") {
            // From here on names that begin with a dash are files, such as "-x.avi".
            bOptionsEnd = true;
            continue;
        }
        const auto* pShort = std::find_if(std::begin(kShortOptions), std::end(kShortOptions),
                                          [&](const ShortOption& option) { return strArg == option.pszShort; });
        // Options are recognised by strLong; strArg keeps the spelling the user typed, for the
        // messages.
        const std::string strLong = pShort != std::end(kShortOptions) ? pShort->pszLong : strArg;
        if (strLong == "--help") {
            // Returns at once, so later arguments are not looked at and no rule between options
            // applies. A bad option before it has already failed.
            pArgs->command = BatchCommand::Help;
            return true;
        }
        if (strLong == "--version") {
            pArgs->command = BatchCommand::Version;
            return true;
        }
        // Switches are compared whole: "--info=x" matches none of them, falls through to the
        // options with a value and is unknown there.
        if (strLong == "--info" || strLong == "--json" || strLong == "--join") {
            (strLong == "--info" ? bInfo : strLong == "--json" ? bJson : bJoin) = true;
            continue;
        }
        if (strLong == "--overwrite" || strLong == "--no-overwrite") {
            if (!SetOverwrite(strLong == "--overwrite" ? BatchOverwrite::Always : BatchOverwrite::Never, pArgs, pstrError))
                return false;
            // Keeps the typed spelling, "-y" or "--overwrite", for the refusal of --info.
            strOverwrite = strArg;
            continue;
        }
        if (strLong == "--verbose") {
            pArgs->bVerbose = true;
            continue;
        }
        if (strLong == "--quiet" || strLong == "--null") {
            (strLong == "--quiet" ? pArgs->bQuiet : bNul) = true;
            continue;
        }
        // The options with a value, as "--name VALUE" or "--name=VALUE" (and "-o DIR").
        const std::size_t nEquals = pShort != std::end(kShortOptions) ? std::string::npos : strLong.find('=');
        // With nEquals npos this is the whole text. Only the first '=' splits, so "--from=a=b"
        // names the list "a=b".
        const std::string strName = strLong.substr(0, nEquals);
        const auto* pOption = std::find_if(std::begin(kValueOptions), std::end(kValueOptions),
                                           [&](const ValueOption& option) { return strName == option.pszName; });
        if (pOption == std::end(kValueOptions))
            return Fail(pstrError, "unknown option " + avifile::QuotedName(strArg, true));
        std::string strValue;
        // "--rate=" gives an empty value and does not reach for the next argument. Without an '='
        // the next argument is the value whatever it looks like, which lets "--from -" work but
        // also makes "--filter --quiet" take "--quiet" as a filter name.
        if (nEquals != std::string::npos)
            strValue = strLong.substr(nEquals + 1);
        else if (i + 1 < args.size())
            strValue = args[++i];
        else
            return Fail(pstrError, strArg + " needs a " + pOption->pszValue);
        // --threads is left out, so --join and --info accept it. Of several options the last is
        // remembered, which is enough for one message.
        if (strName != "--threads")
            strValued = pOption->pszValue;
        if (!TakeValue(strName, strValue, pArgs, pstrError))
            return false;
    }

    // Done before the forms part ways, so that join, info and both filter forms share it.
    if (!CheckFileNames(files, pstrError))
        return false;
    if (pArgs->bQuiet && pArgs->bVerbose)
        return Fail(pstrError, "-q (--quiet) and -v (--verbose) cannot go together");
    if (bJson && !bInfo)
        return Fail(pstrError, "--json goes with --info");
    if (bJoin && bInfo)
        return Fail(pstrError, "--join and --info cannot go together");
    if (bJoin) {
        // The parts' samples are copied as they are: nothing decodes or encodes them again.
        if (!strValued.empty() || bNul)
            return Fail(pstrError, "--join takes no " + (bNul ? std::string("-0") : strValued) +
                                       ": it copies the parts as they are");
        // One part and the output are the least that can be joined.
        if (files.size() < 2)
            return Fail(pstrError, "--join needs the parts and the output file");
        if (!EndsInAvi(files.back()))
            return Fail(pstrError, avifile::QuotedName(files.back(), true) + ": the output's name must end in .avi, as it is written as an AVI");
        pArgs->command = BatchCommand::Join;
        // The last name is the output; all before it are parts, in the order given.
        pArgs->parts.assign(files.begin(), files.end() - 1);
        pArgs->strOutput = files.back();
        return true;
    }
    if (bInfo) {
        // -o, --from and --shard are options with a value, so they are refused here, and in the
        // join form too, before CheckManyForm would see them.
        if (!strValued.empty() || !strOverwrite.empty() || bNul)
            return Fail(pstrError, "--info takes no " + (bNul ? std::string("-0") : !strValued.empty() ? strValued : strOverwrite));
        if (files.size() != 1)
            return Fail(pstrError, "--info needs exactly one file");
        pArgs->command = BatchCommand::Info;
        pArgs->bJson = bJson;
        pArgs->strInput = files[0];
        return true;
    }
    // Join and info have returned by now, so what is left is the Filter command, the default that
    // the reset put in place.
    if (!CheckManyForm(*pArgs, bNul, pstrError))
        return false;
    pArgs->bNulSeparated = bNul;
    if (pArgs->bMany) {
        // With a list the command line may name no input at all; both sources together are allowed
        // as well.
        if (files.empty() && !pArgs->fromList)
            return Fail(pstrError, "-o DIR needs inputs: INPUT... or --from LIST");
        // strInput and strOutput stay empty in this form, and files is not used again.
        pArgs->inputs = std::move(files);
        return true;
    }
    if (files.size() != 2)
        return Fail(pstrError, files.size() < 2 ? "an input and an output file are needed"
                                                : "too many files (give -o DIR to write many inputs into DIR)");
    // The input's name is not held to the extension, only the output's.
    if (!EndsInAvi(files[1]))
        return Fail(pstrError, avifile::QuotedName(files[1], true) + ": the output's name must end in .avi, as it is written as an AVI");
    pArgs->strInput = files[0];
    pArgs->strOutput = files[1];
    return true;
}
