// mendo-batch's parts one by one: the progress lines a log gets and when, the shares of a list,
// the names of a list file, the outputs of many inputs, and the command line of many inputs.
#include <cstdio>
#include <numeric>
#include <set>
#include <gtest/gtest.h>

#include "tests/writer/writer_support.h"
#include "tools/mendo-batch/batchargs.h"
#include "tools/mendo-batch/batchjobs.h"
#include "tools/mendo-batch/batchprogress.h"

using namespace writertest;

namespace {

// What a progress object wrote, read back from its memory stream.
class CapturedOutput {
public:
    CapturedOutput() : m_pFile(::open_memstream(&m_pBuffer, &m_nSize)) {}
    ~CapturedOutput()
    {
        std::fclose(m_pFile);
        std::free(m_pBuffer);
    }
    CapturedOutput(const CapturedOutput&) = delete;
    CapturedOutput& operator=(const CapturedOutput&) = delete;
    std::FILE* File() const { return m_pFile; }
    std::string Text()
    {
        std::fflush(m_pFile);
        return std::string(m_pBuffer, m_nSize);
    }

private:
    char* m_pBuffer = nullptr;
    std::size_t m_nSize = 0;
    std::FILE* m_pFile;
};

// A log gets no line at the start, one line every 10 seconds of the clock however often it is
// told of progress, a late update catching up without a burst of lines, and a line at the end.
TEST(BatchProgressLog, OneLineEveryTenSecondsAndOneAtTheEnd)
{
    double dNow = 100;
    CapturedOutput out;
    {
        CBatchProgress progress(ProgressForm::Log, out.File(), [&dNow] { return dNow; });
        progress.Start("clip.avi", 1000);
        // Frame i done at 100 + i / 20 seconds, 20 frames a second, but for a stall of 25 s
        // after frame 600: one line comes of it, not three, and the next comes 10 s after that
        // line was due.
        for (std::size_t i = 1; i <= 1000; ++i) {
            dNow = 100 + double(i) / 20 + (i > 600 ? 25 : 0);
            progress.Update(i);
            if (i == 600) {
                dNow += 25;
                progress.Update(i);
            }
        }
        progress.Finish();
    }
    EXPECT_EQ(out.Text(), "mendo-batch: clip.avi: frame 200 of 1000 (20 %), 0:40 left\n"
                          "mendo-batch: clip.avi: frame 400 of 1000 (40 %), 0:30 left\n"
                          "mendo-batch: clip.avi: frame 600 of 1000 (60 %), 0:20 left\n"
                          "mendo-batch: clip.avi: frame 600 of 1000 (60 %), 0:37 left\n"
                          "mendo-batch: clip.avi: frame 700 of 1000 (70 %), 0:26 left\n"
                          "mendo-batch: clip.avi: frame 900 of 1000 (90 %), 0:08 left\n"
                          "mendo-batch: clip.avi: frame 1000 of 1000 (100 %), 0:00 left\n");
}

TEST(BatchProgressLog, LinesHaveNoEscapeCodes)
{
    const struct Case {
        std::size_t nDone, nTotal;
        double dSeconds;
        const char* pszLine;
    } cases[] = {
        {0, 300, 10, "mendo-batch: a.avi: frame 0 of 300 (0 %), -:-- left"},
        {1, 3, 10, "mendo-batch: a.avi: frame 1 of 3 (33 %), 0:20 left"},
        {100, 90000, 10, "mendo-batch: a.avi: frame 100 of 90000 (0 %), 2:29:50 left"},
        {5, 5, 3, "mendo-batch: a.avi: frame 5 of 5 (100 %), 0:00 left"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CBatchProgress::LogLine("a.avi", c.nDone, c.nTotal, c.dSeconds), c.pszLine);
    // The terminal forms draw; the log form does nothing more than its lines, ever.
    CapturedOutput out;
    {
        CBatchProgress progress(ProgressForm::PlainTerminal, out.File(), [] { return 0.0; });
        progress.Start("Filtering", 3);
        progress.Update(1);
        progress.Interrupt();
    }
    EXPECT_EQ(out.Text().find('\033'), std::string::npos) << out.Text();
    EXPECT_NE(out.Text().find("\rFiltering ["), std::string::npos) << out.Text();
}

// The jobs at positions I, I + N, ...: the shares of one list cover it exactly once, in order,
// and differ in length by one at most.
TEST(BatchShares, CoverTheListExactlyOnce)
{
    for (const std::size_t nJobs : {0, 1, 5, 20, 21}) {
        std::vector<std::string> inputs;
        for (std::size_t i = 0; i < nJobs; ++i)
            inputs.push_back("v" + std::to_string(i) + ".avi");
        const std::vector<CBatchJob> jobs = PlanJobs(inputs, "out");
        for (const unsigned nCount : {1u, 2u, 3u, 4u, 7u, 25u}) {
            SCOPED_TRACE(std::to_string(nJobs) + " jobs, " + std::to_string(nCount) + " shares");
            std::multiset<std::string> seen;
            std::size_t nShortest = SIZE_MAX, nLongest = 0;
            for (unsigned nIndex = 0; nIndex < nCount; ++nIndex) {
                const std::vector<CBatchJob> share = ShareOf(jobs, {nIndex, nCount});
                for (std::size_t i = 1; i < share.size(); ++i)
                    EXPECT_LT(std::stoi(share[i - 1].strInput.substr(1)), std::stoi(share[i].strInput.substr(1)));
                for (const CBatchJob& job : share)
                    seen.insert(job.strInput);
                nShortest = std::min(nShortest, share.size());
                nLongest = std::max(nLongest, share.size());
                // The same list, the same share.
                const std::vector<CBatchJob> again = ShareOf(PlanJobs(inputs, "out"), {nIndex, nCount});
                ASSERT_EQ(again.size(), share.size());
                for (std::size_t i = 0; i < share.size(); ++i)
                    EXPECT_EQ(again[i].strInput, share[i].strInput);
            }
            EXPECT_EQ(seen, std::multiset<std::string>(inputs.begin(), inputs.end()));
            EXPECT_LE(nLongest - nShortest, 1u);
        }
    }
}

TEST(BatchJobs, EachOutputIsTheInputsBaseNameInTheFolder)
{
    const struct Case {
        const char* pszDir;
        const char* pszInput;
        const char* pszOutput;
    } cases[] = {
        {"out", "a.avi", "out/a.avi"},
        {"out/", "videos/b.AVI", "out/b.avi"},
        {"/o", "/x/y/clip.mp4.avi", "/o/clip.mp4.avi"},
        {"o", "noext", "o/noext.avi"},
        {"o", "d.ir/.hidden", "o/.hidden.avi"},
        {"o", "-dash", "o/-dash.avi"},
        {"o", "with space.avi", "o/with space.avi"},
        {"o", "new\nline.avi", "o/new\nline.avi"},
        {"o", "folder/", ""},
        {"o", "..", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(OutputInFolder(c.pszDir, c.pszInput), c.pszOutput) << c.pszInput;
    // Two inputs of one base name would write one output: the later ones are refused.
    const std::vector<CBatchJob> jobs = PlanJobs({"a/x.avi", "b/x.avi", "y.avi", "c/x.mp4", "d/"}, "out");
    ASSERT_EQ(jobs.size(), 5u);
    EXPECT_EQ(jobs[0].strRefusal, "");
    EXPECT_EQ(jobs[1].strRefusal, "b/x.avi: its output out/x.avi is that of a/x.avi already, which it would replace");
    EXPECT_EQ(jobs[2].strRefusal, "");
    EXPECT_NE(jobs[3].strRefusal.find("is that of a/x.avi already"), std::string::npos);
    EXPECT_NE(jobs[4].strRefusal.find("has no file name"), std::string::npos);
}

TEST(BatchJobs, AListHoldsAnyName)
{
    TempDir dir;
    const std::vector<std::string> names = {"plain.avi", "with space.avi", "new\nline.avi", "tab\there.avi",
                                            "-dash.avi", "quote'\".avi", "\xC3\xBCml.avi"};
    std::string strNul, strLines;
    for (const std::string& strName : names) {
        strNul += strName + '\0';
        if (strName.find('\n') == std::string::npos)
            strLines += strName + "\n";
    }
    WriteFile(dir.File("nul.list"), std::vector<std::uint8_t>(strNul.begin(), strNul.end()));
    // Empty lines name nothing, and a last name needs no end.
    strLines = "\n" + strLines + "\nlast.avi";
    WriteFile(dir.File("lines.list"), std::vector<std::uint8_t>(strLines.begin(), strLines.end()));
    std::vector<std::string> read;
    std::string strError;
    ASSERT_TRUE(ReadInputList(dir.File("nul.list"), true, &read, &strError)) << strError;
    EXPECT_EQ(read, names);
    ASSERT_TRUE(ReadInputList(dir.File("lines.list"), false, &read, &strError)) << strError;
    std::vector<std::string> expected;
    for (const std::string& strName : names)
        if (strName.find('\n') == std::string::npos)
            expected.push_back(strName);
    expected.push_back("last.avi");
    EXPECT_EQ(read, expected);
    EXPECT_FALSE(ReadInputList(dir.File("missing.list"), false, &read, &strError));
    EXPECT_EQ(strError, "'" + dir.File("missing.list") + "': there is no such file");
}

TEST(BatchArgs, TheFormOfManyInputs)
{
    CBatchArgs args;
    std::string strError;
    ASSERT_TRUE(ParseBatchArgs({"-y", "-q", "-o", "out", "--from", "l", "-0", "--shard", "2/5", "--threads", "3", "a.avi"},
                               &args, &strError))
        << strError;
    EXPECT_TRUE(args.bMany);
    EXPECT_EQ(args.strOutputDir, "out");
    EXPECT_EQ(args.inputs, std::vector<std::string>{"a.avi"});
    EXPECT_EQ(args.fromList, "l");
    EXPECT_TRUE(args.bNulSeparated);
    ASSERT_TRUE(args.shard);
    EXPECT_EQ(args.shard->nIndex, 2u);
    EXPECT_EQ(args.shard->nCount, 5u);
    EXPECT_EQ(args.nThreads, 3u);
    EXPECT_EQ(args.overwrite, BatchOverwrite::Always);
    EXPECT_TRUE(args.bQuiet);

    const struct Case {
        std::vector<std::string> args;
        const char* pszError;
    } cases[] = {
        {{"-o", "out", "--shard", "3/3", "a.avi"}, "--shard: '3/3' names share 3 of 3, but the shares are numbered 0 to 2"},
        {{"-o", "out", "--shard", "0/0", "a.avi"}, "--shard: '0/0' is not a share"},
        {{"-o", "out", "--shard", "-1/3", "a.avi"}, "--shard: '-1/3' is not a share"},
        {{"-o", "out", "--shard", "1", "a.avi"}, "--shard: '1' is not a share"},
        {{"-o", "out", "--shard=1/x", "a.avi"}, "--shard: '1/x' is not a share"},
        {{"--shard", "0/2", "a.avi", "b.avi"}, "--shard needs -o DIR"},
        {{"--from", "l", "a.avi", "b.avi"}, "--from needs -o DIR"},
        {{"-0", "-o", "out", "a.avi"}, "-0 goes with --from"},
        {{"-o", "out"}, "-o DIR needs inputs"},
        {{"-o"}, "-o needs a folder"},
        {{"-o", "", "a.avi"}, "--output-dir: the folder's name is empty"},
        {{"--threads", "0", "a.avi", "b.avi"}, "--threads: '0' is not a number of processors"},
        {{"-y", "-n", "a.avi", "b.avi"}, "-y (--overwrite) and -n (--no-overwrite) cannot go together"},
        {{"--info", "-y", "a.avi"}, "--info takes no -y"},
        {{"a.avi", "b.avi", "c.avi"}, "too many files (give -o DIR to write many inputs into DIR)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        EXPECT_FALSE(ParseBatchArgs(c.args, &args, &strError));
        EXPECT_EQ(strError.rfind(c.pszError, 0), 0u) << strError;
    }
}

} // namespace
