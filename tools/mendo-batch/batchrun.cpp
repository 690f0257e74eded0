#include "tools/mendo-batch/batchrun.h"

#include <sys/stat.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "codecs/codectable.h"
#include "codecs/readahead.h"
#include "filters/filters.h"
#include "platform/avifile/aviread.h"
#include "platform/avifile/aviwrite.h"
#include "platform/win32/msgbox.h"
#include "system/cpustatus.h"
#include "system/failure.h"
#include "system/memstatus.h"
#include "tools/mendo-batch/batchinfo.h"
#include "tools/mendo-batch/batchjobs.h"
#include "tools/mendo-batch/batchprogress.h"
#include "tools/mendo-batch/batchtarget.h"
#include "video/avireader.h"
#include "video/aviwriter.h"

namespace {

// Every line mendo-batch prints starts with its name, the boxes of the reader and the writer
// too; the first error of the job at hand is kept for the closing list of a run of many. An
// error ends the progress line first, so that it stands on a line of its own.
class CBatchMessages {
public:
    CBatchMessages(CBatchProgress& progress, bool bQuiet) : m_progress(progress), m_bQuiet(bQuiet)
    {
        m_previous = win32::SetMessageBoxSink([this](HWND, const char* pszText, const char*, UINT uType) {
            const std::string strReason = win32::MessageBoxReason();
            // The one failure that -y answers says so.
            const char* pszHint = avifile::FailedForTakenName() ? " (give -y to replace it)" : "";
            Error((strReason.empty() ? std::string(pszText) : std::string(pszText) + ": " + strReason) + pszHint);
            return (uType & MB_TYPEMASK) == MB_YESNO ? IDYES : IDOK;
        });
    }
    ~CBatchMessages() { win32::SetMessageBoxSink(std::move(m_previous)); }
    CBatchMessages(const CBatchMessages&) = delete;
    CBatchMessages& operator=(const CBatchMessages&) = delete;

    void Error(const std::string& strLine)
    {
        if (m_strJobError.empty())
            m_strJobError = strLine;
        Print(strLine);
    }
    // Not with --quiet.
    void Note(const std::string& strLine)
    {
        if (!m_bQuiet)
            Print(strLine);
    }
    // The first error since the last call.
    std::string TakeJobError() { return std::exchange(m_strJobError, std::string()); }

private:
    void Print(const std::string& strLine)
    {
        m_progress.Interrupt();
        std::fprintf(stderr, "mendo-batch: %s\n", strLine.c_str());
        std::fflush(stderr);
    }

    CBatchProgress& m_progress;
    const bool m_bQuiet;
    std::string m_strJobError;
    win32::MessageBoxSink m_previous;
};

// A file cut short holds fewer frames than its headers name. It loads with what it holds, as in
// the program; here the user hears of it, on a line of its own before any progress.
void WarnIfShort(const CAviReader& reader, const std::string& strName, CBatchMessages& messages)
{
    const DWORD nNamed = reader.GetHeaderFrameCount();
    if (reader.GetFrameCount() < nNamed)
        messages.Note("warning: " + avifile::QuotedName(strName) + " holds " + std::to_string(reader.GetFrameCount()) +
                      " of the " + std::to_string(nNamed) + " frames its header names");
}

// Writes each frame through the filters as the reader hands it on. The stream takes its format
// from frame 0, as the program's Save does from the first frame of its list.
class CFilterWriter {
public:
    CFilterWriter(const std::string& strOutput, const CBatchArgs& args, DWORD dwScale, DWORD dwRate)
        : m_writer(strOutput.c_str(), dwScale, dwRate, args.pCodec->fccHandler), m_filters(args.filters)
    {
    }
    // Only Complete puts the file in the target's place: a run that ends any other way, by a
    // failed step, an early return or an exception, gives it up.
    ~CFilterWriter() { m_writer.Abandon(); }
    CFilterWriter(const CFilterWriter&) = delete;
    CFilterWriter& operator=(const CFilterWriter&) = delete;

    bool OpenWrite(bool bMayReplace) { return m_writer.OpenWrite(bMayReplace); }

    // Whether the frames go out as they are read, so the reader's own pictures can be written.
    bool Unfiltered() const { return m_filters.empty(); }

    bool Write(DWORD nFrame, CDib* pFrame)
    {
        if (nFrame == 0 && !StartStream(pFrame->GetBitmapInfoHeader()))
            return false;
        // Each filter works in place on what the one before made: a chain holds no more memory
        // than its largest filter.
        for (int nFilter : m_filters)
            ApplyFilter(pFrame, nFilter);
        return Counted(m_writer.WriteFrame(int(nFrame), *pFrame));
    }

    // A frame that no filter changes, from the reader's picture itself.
    bool Write(DWORD nFrame, const BITMAPINFOHEADER& bih, const BYTE* pBits)
    {
        if (nFrame == 0 && !StartStream(bih))
            return false;
        return Counted(m_writer.WriteFrame(int(nFrame), bih, pBits));
    }

    DWORD Written() const { return m_nWritten; }
    // Puts the finished file in the target's place; false (its box shown) when that fails.
    bool Complete() { return m_writer.Complete(); }
    // The target keeps its old content.
    void Abandon() { m_writer.Abandon(); }

private:
    bool StartStream(const BITMAPINFOHEADER& bih)
    {
        return m_writer.CopyFormat(bih) && m_writer.CreateStream() && m_writer.MakeCompressedStream();
    }
    bool Counted(bool bWritten)
    {
        m_nWritten += bWritten ? 1 : 0;
        return bWritten;
    }

    CAviWriter m_writer;
    const std::vector<int> m_filters;
    DWORD m_nWritten = 0;
};

// --frames A-B: the reader is told to read only frames A to B, which the video must hold. False,
// with the reader released and the box shown, when it does not.
bool SelectFrames(const CBatchArgs& args, const CBatchJob& job, CAviReader& reader)
{
    if (!args.frames.bSet)
        return true;
    const DWORD nFrames = reader.GetFrameCount();
    const DWORD nLast = args.frames.nLast ? args.frames.nLast : nFrames;
    if (args.frames.nFirst > nFrames || nLast > nFrames) {
        reader.ReleaseStreams();
        reader.ReleaseFile();
        const std::string strRange = std::to_string(args.frames.nFirst) + "-" +
                                     (args.frames.nLast ? std::to_string(args.frames.nLast) : std::string());
        MessageBoxA(nullptr,
                    ("Error: --frames " + strRange + ": " + avifile::QuotedName(job.strInput) + ": the video holds " +
                     std::to_string(nFrames) + (nFrames == 1 ? " frame" : " frames"))
                        .c_str(),
                    "Error", MB_OK | MB_ICONERROR);
        return false;
    }
    reader.SetFrameRange(args.frames.nFirst - 1, nLast - args.frames.nFirst + 1);
    return true;
}

// Reads, filters and writes one frame at a time, so that memory stays flat whatever the length.
// The target is opened before the first frame is read, so that one that cannot be created is
// found at once; a target that exists is replaced only when every frame is in it, and only when
// bMayReplace: else a file that takes the target's name meanwhile is kept, and the job fails.
bool StreamVideo(const CBatchArgs& args, const CBatchJob& job, bool bMayReplace, CBatchProgress& progress,
                 CBatchMessages& messages)
{
    std::optional<CFilterWriter> output;
    CAviReader reader(job.strInput.c_str());
    if (!reader.OpenRead() || !reader.GetFileInfo())
        return false;
    {
        // The encoder is set up at the first frame, after the reader has sized its threads from
        // the memory at hand: what the encoder cannot do without is kept from them meanwhile.
        const machine::MemoryPromise promise(avifile::LeastWriteMemory(
            args.pCodec->fccHandler, LONG(reader.GetHeaderWidth()), LONG(reader.GetHeaderHeight())));
        if (!reader.GetVideoStream())
            return false;
    }
    if (!SelectFrames(args, job, reader))
        return false;
    if (args.rate.bSource && (reader.GetRate() == 0 || reader.GetScale() == 0)) {
        reader.ReleaseStreams();
        reader.ReleaseFile();
        MessageBoxA(nullptr,
                    ("Error: --rate source: " + avifile::QuotedName(job.strInput) + ": its header gives no frame rate")
                        .c_str(),
                    "Error", MB_OK | MB_ICONERROR);
        return false;
    }
    // The source's rate exactly as its header gives it: scale and rate, not reduced.
    const DWORD dwScale = args.rate.bSource ? reader.GetScale() : args.rate.dwScale;
    const DWORD dwRate = args.rate.bSource ? reader.GetRate() : args.rate.dwRate;
    CFilterWriter& writer = output.emplace(job.strOutput, args, dwScale, dwRate);
    if (!writer.OpenWrite(bMayReplace)) {
        reader.ReleaseStreams();
        reader.ReleaseFile();
        return false;
    }
    WarnIfShort(reader, job.strInput, messages);
    // A log, and a run of many, name the video; a terminal's bar for one video needs no name.
    progress.Start(args.bMany || progress.Form() == ProgressForm::Log ? avifile::QuotedName(job.strInput)
                                                                       : std::string("Filtering"),
                   reader.FramesToRead());
    reader.SetProgress([&progress](DWORD nFrame, DWORD) { progress.Update(nFrame); });
    const bool bOk =
        writer.Unfiltered()
            ? reader.ViewFrames([&writer](DWORD nFrame, const BITMAPINFOHEADER& bih, const BYTE* pBits) {
                  return writer.Write(nFrame, bih, pBits);
              })
            : reader.StreamFrames([&writer](DWORD nFrame, CDib* pFrame) { return writer.Write(nFrame, pFrame); });
    if (!bOk) {
        writer.Abandon();
        return false;
    }
    progress.Update(writer.Written());
    progress.Finish();
    if (writer.Written() == 0) {
        writer.Abandon();
        MessageBoxReasonA(nullptr, "Error: the video has no frames",
                          (avifile::QuotedName(job.strInput) + ": it holds no frame to write").c_str(), "Error",
                          MB_OK | MB_ICONERROR);
        return false;
    }
    // The reader lets the input go before the writer renames its file over the target.
    reader.ReleaseStreams();
    reader.ReleaseFile();
    return writer.Complete();
}

enum class JobOutcome { Done, Kept, Failed };

// An exception's reason in the words of the other failures.
std::string ExceptionReason(const std::exception& e)
{
    if (dynamic_cast<const std::bad_alloc*>(&e))
        return "there is not enough memory";
    if (const auto* pSystem = dynamic_cast<const std::system_error*>(&e)) {
        if (pSystem->code() == std::errc::resource_unavailable_try_again ||
            pSystem->code() == std::errc::not_enough_memory)
            return "a thread cannot be started (not enough memory, or too many threads)";
    }
    return e.what();
}

// One input to its output, once the output may be written.
JobOutcome RunJob(const CBatchArgs& args, const CBatchJob& job, const CInputFiles& inputs, CBatchProgress& progress,
                  CBatchMessages& messages)
{
    if (!job.strRefusal.empty()) {
        messages.Error(job.strRefusal);
        return JobOutcome::Failed;
    }
    std::string strLine;
    const TargetVerdict verdict = CheckTarget(job.strOutput, args.overwrite, inputs, &strLine);
    switch (verdict) {
    case TargetVerdict::Refuse: messages.Error(strLine); return JobOutcome::Failed;
    case TargetVerdict::Keep: messages.Note(strLine); return JobOutcome::Kept;
    case TargetVerdict::Create:
    case TargetVerdict::Replace: break;
    }
    bool bOk = false;
    try {
        bOk = StreamVideo(args, job, verdict == TargetVerdict::Replace, progress, messages);
    } catch (const std::exception& e) {
        // Whatever the reading, the filters or the writing could not have: the writer has given
        // its file up on the way out, and a run of many goes on with the next video.
        messages.Error("Error: " + avifile::QuotedName(job.strInput) + " to " + avifile::QuotedName(job.strOutput) +
                       ": " + ExceptionReason(e) + "; the target is left as it was");
    }
    progress.Finish();
    return bOk ? JobOutcome::Done : JobOutcome::Failed;
}

// The jobs of a run of many: the inputs named, then the list's, each into the folder, the share
// of them when one is asked for. False, its line printed, when the folder or the list fails.
bool PlanRun(const CBatchArgs& args, std::vector<CBatchJob>* pJobs, CBatchMessages& messages)
{
    struct stat st {};
    const int nErrno = ::stat(args.strOutputDir.c_str(), &st) == 0 ? 0 : errno;
    if (nErrno != 0 || !S_ISDIR(st.st_mode)) {
        messages.Error("-o " + avifile::QuotedName(args.strOutputDir) + ": " +
                       (nErrno == 0        ? std::string("it is not a folder")
                        : nErrno == ENOENT ? std::string("there is no such folder")
                                           : avifile::ErrnoText(nErrno)));
        return false;
    }
    std::vector<std::string> inputs = args.inputs;
    if (args.fromList) {
        std::vector<std::string> listed;
        std::string strError;
        if (!ReadInputList(*args.fromList, args.bNulSeparated, &listed, &strError)) {
            messages.Error("--from " + strError);
            return false;
        }
        inputs.insert(inputs.end(), listed.begin(), listed.end());
    }
    *pJobs = PlanJobs(inputs, args.strOutputDir);
    if (args.shard)
        *pJobs = ShareOf(std::move(*pJobs), *args.shard);
    return true;
}

// The processors a run may use beside its affinity mask and its control group: --threads, and
// the CPUs a Slurm job step was given; the lesser of the two. 0: no limit of these.
unsigned ProcessorLimit(const CBatchArgs& args)
{
    unsigned nLimit = args.nThreads;
    if (const char* pszSlurm = std::getenv("SLURM_CPUS_PER_TASK")) {
        unsigned nSlurm = 0;
        const char* pszEnd = pszSlurm + std::strlen(pszSlurm);
        const auto [pStop, ec] = std::from_chars(pszSlurm, pszEnd, nSlurm);
        if (ec == std::errc() && pStop == pszEnd && nSlurm > 0 && (nLimit == 0 || nSlurm < nLimit))
            nLimit = nSlurm;
    }
    return nLimit;
}

// The facts of --info: the frames the file holds and frame 0 as decoded, the codec and the rate
// its headers give, the duration of the frames it holds at that rate.
CBatchInfo DescribeVideo(const CAviReader& reader, const BITMAPINFOHEADER& bi)
{
    CBatchInfo info;
    const DWORD nFrames = reader.GetFrameCount();
    info.Add("frames", "frames", std::int64_t(nFrames));
    info.Add("width", "width", std::int64_t(bi.biWidth));
    info.Add("height", "height", std::int64_t(bi.biHeight));
    info.Add("bit count", "bit_count", std::int64_t(bi.biBitCount));
    avifile::VideoCodec codec;
    const bool bCodec = reader.GetCodec(&codec);
    info.Add("codec tag", "codec_tag", bCodec ? InfoValue(FourccTag(codec.nFourcc)) : InfoValue());
    info.Add("codec", "codec_name", bCodec && !codec.strName.empty() ? InfoValue(codec.strName) : InfoValue());
    // A stream one of our codecs writes is named as --codec names it.
    if (const avifile::SCodecInfo* pRow = bCodec ? avifile::FindCodecOfFormat(codec.nFourcc, codec.nBitCount) : nullptr)
        info.Add("output codec", "output_codec", std::string(pRow->pszName), std::string("(") + pRow->pszTitle + ")");
    const std::optional<std::string> rate = RateFraction(reader.GetRate(), reader.GetScale());
    const double dFps = rate ? double(reader.GetRate()) / reader.GetScale() : 0;
    info.Add("frame rate", "frame_rate", rate ? InfoValue(*rate) : InfoValue());
    info.Add("fps", "fps", rate ? InfoValue(dFps) : InfoValue());
    info.Add("duration", "duration", rate ? InfoValue(nFrames / dFps) : InfoValue(), rate ? "s" : "");
    if (reader.GetHeaderFrameCount() != nFrames)
        info.Add("header frames", "header_frames", std::int64_t(reader.GetHeaderFrameCount()));
    return info;
}
} // namespace

int RunFilter(const CBatchArgs& args)
{
    machine::SetProcessorLimit(ProcessorLimit(args));
    avifile::SetReadAheadWorkers(args.pCodec->nReaderWorkers);
    CBatchProgress progress(args.bQuiet ? ProgressForm::None : CBatchProgress::FormForStderr());
    CBatchMessages messages(progress, args.bQuiet);
    if (!args.bMany) {
        const CBatchJob job{args.strInput, args.strOutput, {}};
        return RunJob(args, job, CInputFiles({args.strInput}), progress, messages) == JobOutcome::Failed ? kExitFailure
                                                                                                         : kExitOk;
    }
    std::vector<CBatchJob> jobs;
    if (!PlanRun(args, &jobs, messages))
        return kExitFailure;
    std::vector<std::string> inputs;
    for (const CBatchJob& job : jobs)
        inputs.push_back(job.strInput);
    const CInputFiles inputFiles(inputs);
    std::vector<std::pair<std::string, std::string>> failures;  // input, reason
    std::size_t nDone = 0, nKept = 0;
    for (const CBatchJob& job : jobs) {
        const JobOutcome outcome = RunJob(args, job, inputFiles, progress, messages);
        std::string strReason = messages.TakeJobError();
        nDone += outcome == JobOutcome::Done ? 1 : 0;
        nKept += outcome == JobOutcome::Kept ? 1 : 0;
        if (outcome == JobOutcome::Failed)
            failures.emplace_back(job.strInput, strReason.empty() ? "it failed" : std::move(strReason));
    }
    if (args.bQuiet && failures.empty())
        return kExitOk;
    std::string strClosing = std::to_string(nDone) + " of " + std::to_string(jobs.size()) + " done, " +
                             std::to_string(failures.size()) + " failed";
    if (nKept)
        strClosing += ", " + std::to_string(nKept) + " kept as they were (-n)";
    std::fprintf(stderr, "mendo-batch: %s\n", strClosing.c_str());
    for (const auto& [strInput, strReason] : failures)
        std::fprintf(stderr, "mendo-batch:   %s: %s\n", avifile::QuotedName(strInput).c_str(), strReason.c_str());
    return failures.empty() ? kExitOk : kExitFailure;
}

int RunWriting(const CBatchArgs& args, const std::string& strOutput, const std::vector<std::string>& inputs,
               const std::function<bool(bool bMayReplace, CBatchProgress& progress)>& fnWrite)
{
    machine::SetProcessorLimit(ProcessorLimit(args));
    CBatchProgress progress(args.bQuiet ? ProgressForm::None : CBatchProgress::FormForStderr());
    CBatchMessages messages(progress, args.bQuiet);
    std::string strLine;
    const TargetVerdict verdict = CheckTarget(strOutput, args.overwrite, CInputFiles(inputs), &strLine);
    switch (verdict) {
    case TargetVerdict::Refuse: messages.Error(strLine); return kExitFailure;
    case TargetVerdict::Keep: messages.Note(strLine); return kExitOk;
    case TargetVerdict::Create:
    case TargetVerdict::Replace: break;
    }
    try {
        return fnWrite(verdict == TargetVerdict::Replace, progress) ? kExitOk : kExitFailure;
    } catch (const std::exception& e) {
        // The file being written is given up on the way out, as in a job.
        messages.Error("Error: " + avifile::QuotedName(strOutput) + ": " + ExceptionReason(e) +
                       "; the target is left as it was");
        return kExitFailure;
    }
}

int RunInfo(const CBatchArgs& args)
{
    machine::SetProcessorLimit(ProcessorLimit(args));
    CBatchProgress progress(ProgressForm::None);
    CBatchMessages messages(progress, args.bQuiet);
    CAviReader reader(args.strInput.c_str());
    if (!reader.OpenRead() || !reader.GetFileInfo() || !reader.GetVideoStream())
        return kExitFailure;
    const BITMAPINFOHEADER* pbi = reader.GetFirstFrame();
    if (!pbi)
        return kExitFailure;
    WarnIfShort(reader, args.strInput, messages);
    const std::string strInfo = args.bJson ? DescribeVideo(reader, *pbi).Json() : DescribeVideo(reader, *pbi).Text();
    std::fputs(strInfo.c_str(), stdout);
    return std::fflush(stdout) == 0 ? kExitOk : kExitFailure;
}
