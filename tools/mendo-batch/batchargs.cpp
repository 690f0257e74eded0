#include "tools/mendo-batch/batchargs.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <string_view>

#include "filters/filtertable.h"
#include "platform/avifile/failure.h"

namespace {
struct CodecName {
    const char* pszName;
    BatchCodec codec;
};
const CodecName kCodecNames[] = {{"raw", BatchCodec::Raw}, {"ffv1", BatchCodec::Ffv1}, {"utvideo", BatchCodec::UtVideo}};

// The options that take a value, and what the value is called.
struct ValueOption {
    const char* pszName;
    const char* pszValue;
};
const ValueOption kValueOptions[] = {
    {"--filter", "filter"}, {"--codec", "codec"}, {"--rate", "rate"}, {"--frames", "range of frames"}};

// One line per filter name, the help text in a column after the longest name.
std::string FilterLines(std::string_view indent)
{
    std::size_t nWidth = kNoFilterName.size();
    for (const SFilterInfo& filter : FilterTable())
        nWidth = std::max(nWidth, std::string_view(filter.pszName).size());
    const auto line = [&](std::string_view name, std::string_view help) {
        return std::string(indent) + std::string(name) + std::string(nWidth + 2 - name.size(), ' ') + std::string(help) + "\n";
    };
    std::string strLines = line(kNoFilterName, "the frames as they are (the default)");
    for (const SFilterInfo& filter : FilterTable())
        strLines += line(filter.pszName, filter.pszHelp);
    return strLines;
}

std::string BuildUsage()
{
    return "Usage: mendo-batch [--filter FILTER[,FILTER...]] [--codec CODEC] [--rate RATE]\n"
           "                   [--frames A-B] INPUT.avi OUTPUT.avi\n"
           "       mendo-batch --join PART.avi... OUTPUT.avi\n"
           "       mendo-batch --info [--json] INPUT.avi\n"
           "       mendo-batch --help | --version\n"
           "\n"
           "Reads every frame of INPUT.avi, passes it through each FILTER in turn and writes\n"
           "the frames to OUTPUT.avi, by default as an uncompressed AVI at 15 frames per\n"
           "second, as the program saves. INPUT and OUTPUT may be the same file; it is\n"
           "replaced only once the new file is complete.\n"
           "OUTPUT's name ends in .avi, and neither is '-': an AVI needs a file.\n"
           "\n"
           "  --filter FILTER  the filter every frame passes through, one of:\n" +
           FilterLines("                     ") +
           "                   or a list such as erosion,dilation: each filter works on\n"
           "                   what the one before made, in one pass over the frames\n"
           "  --codec CODEC    raw (the default: uncompressed), ffv1 or utvideo (lossless)\n"
           "  --rate RATE      15 (the default), source (the rate of INPUT.avi), or N or\n"
           "                   N/D frames per second (30000/1001)\n"
           "  --frames A-B     only frames A to B (the first frame is 1; A- runs to the\n"
           "                   last), decoded from the key frame before A: a part of a\n"
           "                   long video, to be joined with the others\n"
           "  --join           write the frames of each PART.avi in turn to OUTPUT.avi,\n"
           "                   the parts' samples copied as they are (raw, ffv1, utvideo)\n" +
           "  --info           print what INPUT.avi holds: frames, width, height, bit count,\n"
           "                   codec tag and name, frame rate, duration, and the frames its\n"
           "                   header names when they differ from the frames it holds\n"
           "  --json           with --info: the same as one JSON object\n"
           "  --help           print this text\n"
           "  --version        print the version\n"
           "\n"
           "Exit status: 0 success, 1 failure, 2 usage error.\n";
}

bool Fail(std::string* pstrError, std::string strError)
{
    *pstrError = std::move(strError);
    return false;
}

// "a,b,c" as filter codes, in order; "none" adds nothing.
bool ParseFilters(const std::string& strList, std::vector<int>* pFilters, std::string* pstrError)
{
    pFilters->clear();
    std::size_t nStart = 0;
    for (;;) {
        const std::size_t nEnd = std::min(strList.find(',', nStart), strList.size());
        const std::string strName = strList.substr(nStart, nEnd - nStart);
        if (strName.empty())
            return Fail(pstrError, "--filter: " + avifile::QuotedName(strList, true) + " has an empty filter name");
        if (strName != kNoFilterName) {
            const SFilterInfo* pFilter = FindFilterByName(strName);
            if (!pFilter)
                return Fail(pstrError, "unknown filter " + avifile::QuotedName(strName, true));
            pFilters->push_back(pFilter->nCode);
        }
        if (nEnd == strList.size())
            return true;
        nStart = nEnd + 1;
    }
}

bool ParseCodec(const std::string& strName, BatchCodec* pCodec, std::string* pstrError)
{
    for (const CodecName& name : kCodecNames) {
        if (strName == name.pszName) {
            *pCodec = name.codec;
            return true;
        }
    }
    return Fail(pstrError, "--codec: unknown codec " + avifile::QuotedName(strName, true) + " (raw, ffv1 or utvideo)");
}

// A whole number from 1 to the largest an AVI header holds, digits only.
bool ParseCount(std::string_view str, DWORD* pn)
{
    if (str.empty() || str.front() < '0' || str.front() > '9')
        return false;
    std::uint32_t n = 0;
    const auto [pEnd, ec] = std::from_chars(str.data(), str.data() + str.size(), n);
    if (ec != std::errc() || pEnd != str.data() + str.size() || n == 0)
        return false;
    *pn = n;
    return true;
}

// "source", "N" or "N/D": N / D frames per second.
bool ParseRate(const std::string& strRate, CBatchRate* pRate, std::string* pstrError)
{
    *pRate = CBatchRate();
    if (strRate == "source") {
        pRate->bSource = true;
        return true;
    }
    const std::size_t nSlash = strRate.find('/');
    const std::string_view view(strRate);
    const bool bOk = nSlash == std::string::npos
                         ? ParseCount(view, &pRate->dwRate)
                         : ParseCount(view.substr(0, nSlash), &pRate->dwRate) &&
                               ParseCount(view.substr(nSlash + 1), &pRate->dwScale);
    if (!bOk)
        return Fail(pstrError, "--rate: " + avifile::QuotedName(strRate, true) +
                                   " is not a frame rate (give source, a whole number such as 15, or N/D such as "
                                   "30000/1001, with N and D from 1 to 4294967295)");
    return true;
}

// "A-B" or "A-": frames A to B (or to the last), counted from 1.
bool ParseFrames(const std::string& strRange, CBatchFrames* pFrames, std::string* pstrError)
{
    const std::size_t nDash = strRange.find('-');
    const std::string_view view(strRange);
    *pFrames = CBatchFrames();
    pFrames->bSet = true;
    bool bOk = nDash != std::string::npos && ParseCount(view.substr(0, nDash), &pFrames->nFirst);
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
    if (strName.size() <= kAvi.size())
        return false;
    for (std::size_t i = 0; i < kAvi.size(); ++i) {
        const char c = strName[strName.size() - kAvi.size() + i];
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
        if (strName == "-")
            return Fail(pstrError, "'-' cannot be used: an AVI must be a file that can be read and written "
                                   "out of order, not standard input or output");
    }
    return true;
}
} // namespace

const char* BatchUsage()
{
    static const std::string s_strUsage = BuildUsage();
    return s_strUsage.c_str();
}

bool ParseBatchArgs(const std::vector<std::string>& args, CBatchArgs* pArgs, std::string* pstrError)
{
    *pArgs = CBatchArgs();
    std::vector<std::string> files;
    bool bInfo = false, bJson = false, bJoin = false, bOptionsEnd = false;
    const ValueOption* pWritten = nullptr;  // an option of the output, which --info does not take
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& strArg = args[i];
        if (bOptionsEnd || strArg.empty() || strArg[0] != '-' || strArg == "-") {
            files.push_back(strArg);
            continue;
        }
        if (strArg == "--") {
            bOptionsEnd = true;
            continue;
        }
        if (strArg == "--help" || strArg == "-h") {
            pArgs->command = BatchCommand::Help;
            return true;
        }
        if (strArg == "--version") {
            pArgs->command = BatchCommand::Version;
            return true;
        }
        if (strArg == "--info" || strArg == "--json" || strArg == "--join") {
            (strArg == "--info" ? bInfo : strArg == "--json" ? bJson : bJoin) = true;
            continue;
        }
        // The options with a value, as "--name VALUE" or "--name=VALUE".
        const std::size_t nEquals = strArg.find('=');
        const std::string strName = strArg.substr(0, nEquals);
        const auto* pOption = std::find_if(std::begin(kValueOptions), std::end(kValueOptions),
                                           [&](const ValueOption& option) { return strName == option.pszName; });
        if (pOption == std::end(kValueOptions))
            return Fail(pstrError, "unknown option " + avifile::QuotedName(strArg, true));
        std::string strValue;
        if (nEquals != std::string::npos)
            strValue = strArg.substr(nEquals + 1);
        else if (i + 1 < args.size())
            strValue = args[++i];
        else
            return Fail(pstrError, strName + " needs a " + pOption->pszValue);
        pWritten = pOption;
        const bool bOk = strName == "--filter"   ? ParseFilters(strValue, &pArgs->filters, pstrError)
                         : strName == "--codec"  ? ParseCodec(strValue, &pArgs->codec, pstrError)
                         : strName == "--frames" ? ParseFrames(strValue, &pArgs->frames, pstrError)
                                                 : ParseRate(strValue, &pArgs->rate, pstrError);
        if (!bOk)
            return false;
    }

    if (!CheckFileNames(files, pstrError))
        return false;
    if (bJson && !bInfo)
        return Fail(pstrError, "--json goes with --info");
    if (bJoin && bInfo)
        return Fail(pstrError, "--join and --info cannot go together");
    if (bJoin) {
        // The parts' samples are copied as they are: nothing decodes or encodes them again.
        if (pWritten)
            return Fail(pstrError, std::string("--join takes no ") + pWritten->pszValue +
                                       ": it copies the parts as they are");
        if (files.size() < 2)
            return Fail(pstrError, "--join needs the parts and the output file");
        if (!EndsInAvi(files.back()))
            return Fail(pstrError, avifile::QuotedName(files.back(), true) + ": the output's name must end in .avi, as it is written as an AVI");
        pArgs->command = BatchCommand::Join;
        pArgs->parts.assign(files.begin(), files.end() - 1);
        pArgs->strOutput = files.back();
        return true;
    }
    if (bInfo) {
        if (pWritten)
            return Fail(pstrError, std::string("--info takes no ") + pWritten->pszValue);
        if (files.size() != 1)
            return Fail(pstrError, "--info needs exactly one file");
        pArgs->command = BatchCommand::Info;
        pArgs->bJson = bJson;
        pArgs->strInput = files[0];
        return true;
    }
    if (files.size() != 2)
        return Fail(pstrError, files.size() < 2 ? "an input and an output file are needed" : "too many files");
    if (!EndsInAvi(files[1]))
        return Fail(pstrError, avifile::QuotedName(files[1], true) + ": the output's name must end in .avi, as it is written as an AVI");
    pArgs->strInput = files[0];
    pArgs->strOutput = files[1];
    return true;
}
