#include "tools/mendo-batch/batchargs.h"

#include <algorithm>
#include <string_view>

#include "filters/filtertable.h"

namespace {
constexpr std::string_view kFilterPrefix = "--filter=";

bool FilterByName(const std::string& strName, int* pnFilter)
{
    if (strName == kNoFilterName) {
        *pnFilter = FILTER_NONE;
        return true;
    }
    const SFilterInfo* pFilter = FindFilterByName(strName);
    if (pFilter)
        *pnFilter = pFilter->nCode;
    return pFilter != nullptr;
}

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
    return "Usage: mendo-batch [--filter FILTER] INPUT.avi OUTPUT.avi\n"
           "       mendo-batch --info [--json] INPUT.avi\n"
           "       mendo-batch --help | --version\n"
           "\n"
           "Reads every frame of INPUT.avi, passes it through FILTER and writes the frames\n"
           "to OUTPUT.avi as an uncompressed AVI at 15 frames per second. INPUT and OUTPUT\n"
           "may be the same file; it is replaced only once the new file is complete.\n"
           "OUTPUT's name ends in .avi, and neither is '-': an AVI needs a file.\n"
           "\n"
           "  --filter FILTER  the filter every frame passes through, one of:\n" +
           FilterLines("                     ") +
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
    bool bInfo = false, bJson = false, bFilterGiven = false, bOptionsEnd = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& strArg = args[i];
        if (bOptionsEnd || strArg.empty() || strArg[0] != '-' || strArg == "-") {
            files.push_back(strArg);
        } else if (strArg == "--") {
            bOptionsEnd = true;
        } else if (strArg == "--help" || strArg == "-h") {
            pArgs->command = BatchCommand::Help;
            return true;
        } else if (strArg == "--version") {
            pArgs->command = BatchCommand::Version;
            return true;
        } else if (strArg == "--info") {
            bInfo = true;
        } else if (strArg == "--json") {
            bJson = true;
        } else if (strArg == "--filter" || strArg.rfind(kFilterPrefix, 0) == 0) {
            std::string strName;
            if (strArg == "--filter") {
                if (i + 1 == args.size())
                    return Fail(pstrError, "--filter needs a filter name");
                strName = args[++i];
            } else {
                strName = strArg.substr(kFilterPrefix.size());
            }
            if (!FilterByName(strName, &pArgs->nFilter))
                return Fail(pstrError, "unknown filter '" + strName + "'");
            bFilterGiven = true;
        } else {
            return Fail(pstrError, "unknown option '" + strArg + "'");
        }
    }

    if (!CheckFileNames(files, pstrError))
        return false;
    if (bJson && !bInfo)
        return Fail(pstrError, "--json goes with --info");
    if (bInfo) {
        if (bFilterGiven)
            return Fail(pstrError, "--info takes no filter");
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
        return Fail(pstrError, "'" + files[1] + "': the output's name must end in .avi, as it is written as an AVI");
    pArgs->strInput = files[0];
    pArgs->strOutput = files[1];
    return true;
}
