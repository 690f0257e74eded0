/*
 * Turns input names into the jobs of a run by working on the text of the names; the only file
 * opened here is the list itself. PlanJobs gets each output from OutputInFolder and marks the jobs
 * that cannot run, and ShareOf then picks from the finished plan. A refused job keeps its place,
 * so refusals never shift which share a job falls in.
 */
#include "tools/mendo-batch/batchjobs.h"

#include <cerrno>
#include <cstdio>
#include <map>
#include <memory>

#include "system/failure.h"

namespace {
struct FileClose {
    void operator()(std::FILE* p) const { std::fclose(p); }
};
} // namespace

bool ReadInputList(const std::string& strList, bool bNul, std::vector<std::string>* pNames, std::string* pstrError)
{
    pNames->clear();
    // Owns only a list opened by name; standard input is borrowed through pFile and stays open.
    std::unique_ptr<std::FILE, FileClose> file;
    std::FILE* pFile = stdin;
    if (strList != "-") {
        file.reset(std::fopen(strList.c_str(), "rb"));
        if (!file) {
            *pstrError = avifile::QuotedName(strList, true) + ": " + avifile::ErrnoText(errno);
            return false;
        }
        pFile = file.get();
    }
    const int nEnd = bNul ? '\0' : '\n';
    std::string strName;
    for (int c; (c = std::getc(pFile)) != EOF;) {
        if (c != nEnd) {
            strName += char(c);
            continue;
        }
        if (!strName.empty())
            pNames->push_back(std::move(strName));
        // A moved-from string has no specified content, so it is emptied before the next name.
        strName.clear();
    }
    // getc returns EOF for a read error as well as at the end. On failure the names read so far
    // stay in *pNames.
    if (std::ferror(pFile)) {
        *pstrError = avifile::QuotedName(strList, true) + ": " + avifile::ErrnoText(errno ? errno : EIO);
        return false;
    }
    // A last name without its end still counts.
    if (!strName.empty())
        pNames->push_back(std::move(strName));
    return true;
}

// "in/a.tar.gz" with "out" gives "out/a.tar.avi": only the last extension goes. strDir must not be
// empty, as its last character is read.
std::string OutputInFolder(const std::string& strDir, const std::string& strInput)
{
    const std::size_t nSlash = strInput.rfind('/');
    std::string strBase = nSlash == std::string::npos ? strInput : strInput.substr(nSlash + 1);
    if (strBase.empty() || strBase == "." || strBase == "..")
        return std::string();
    // The extension goes, unless the dot starts the name (".clip" has none).
    if (const std::size_t nDot = strBase.rfind('.'); nDot != std::string::npos && nDot > 0)
        strBase.erase(nDot);
    return strDir + (strDir.back() == '/' ? "" : "/") + strBase + ".avi";
}

std::vector<CBatchJob> PlanJobs(const std::vector<std::string>& inputs, const std::string& strDir)
{
    std::vector<CBatchJob> jobs;
    jobs.reserve(inputs.size());
    std::map<std::string, const std::string*> firstInput;  // output -> the input that writes it
    for (const std::string& strInput : inputs) {
        CBatchJob& job = jobs.emplace_back();
        job.strInput = strInput;
        job.strOutput = OutputInFolder(strDir, strInput);
        if (job.strOutput.empty()) {
            job.strRefusal = avifile::QuotedName(strInput) + ": the name has no file name in it to give its output";
            continue;
        }
        // emplace leaves an existing entry alone, so a third duplicate is also reported against
        // the first input.
        const auto [it, bNew] = firstInput.emplace(job.strOutput, &strInput);
        if (!bNew)
            job.strRefusal = avifile::QuotedName(strInput) + ": its output " + avifile::QuotedName(job.strOutput) +
                             " is that of " + avifile::QuotedName(*it->second) + " already, which it would replace";
    }
    return jobs;
}

std::vector<CBatchJob> ShareOf(std::vector<CBatchJob> jobs, const CBatchShard& shard)
{
    std::vector<CBatchJob> share;
    // With 7 jobs and nCount 3, nIndex 1 takes positions 1 and 4. An nIndex past the end gives an
    // empty share.
    for (std::size_t i = shard.nIndex; i < jobs.size(); i += shard.nCount)
        share.push_back(std::move(jobs[i]));
    return share;
}
