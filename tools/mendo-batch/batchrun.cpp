#include "tools/mendo-batch/batchrun.h"

#include <cstdio>
#include <optional>
#include <string>

#include "filters/filters.h"
#include "platform/avifile/aviread.h"
#include "platform/avifile/failure.h"
#include "platform/win32/msgbox.h"
#include "tools/mendo-batch/batchinfo.h"
#include "tools/mendo-batch/batchprogress.h"
#include "video/avireader.h"
#include "video/aviwriter.h"

namespace {

// A file cut short holds fewer frames than its headers name. It loads with what it holds, as in
// the program; here the user hears of it, on a line of its own before any progress.
void WarnIfShort(const CAviReader& reader, const std::string& strName)
{
    const DWORD nNamed = reader.GetHeaderFrameCount();
    if (reader.GetFrameCount() < nNamed)
        std::fprintf(stderr, "warning: %s holds %lu of the %lu frames its header names\n", avifile::QuotedName(strName).c_str(),
                     static_cast<unsigned long>(reader.GetFrameCount()), static_cast<unsigned long>(nNamed));
}

// Ends the progress line before an error box reaches standard error, so the error stands on a
// line of its own.
class CProgressBeforeErrors {
public:
    explicit CProgressBeforeErrors(CBatchProgress& progress) : m_progress(progress)
    {
        m_previous = win32::SetMessageBoxSink([this](HWND hWnd, const char* pszText, const char* pszCaption, UINT uType) {
            m_progress.Finish();
            return m_previous(hWnd, pszText, pszCaption, uType);
        });
    }
    ~CProgressBeforeErrors() { win32::SetMessageBoxSink(std::move(m_previous)); }
    CProgressBeforeErrors(const CProgressBeforeErrors&) = delete;
    CProgressBeforeErrors& operator=(const CProgressBeforeErrors&) = delete;

private:
    CBatchProgress& m_progress;
    win32::MessageBoxSink m_previous;
};

DWORD CodecHandler(BatchCodec codec)
{
    switch (codec) {
    case BatchCodec::Ffv1: return comptypeFFV1;
    case BatchCodec::UtVideo: return comptypeULRG;
    case BatchCodec::Raw: break;
    }
    return comptypeDIB;
}

// Writes each frame through the filters as the reader hands it on. The stream takes its format
// from frame 0, as the program's Save does from the first frame of its list.
class CFilterWriter {
public:
    CFilterWriter(const std::string& strOutput, const CBatchArgs& args, DWORD dwScale, DWORD dwRate)
        : m_writer(strOutput.c_str(), dwScale, dwRate, CodecHandler(args.codec)), m_filters(args.filters)
    {
    }

    bool OpenWrite() { return m_writer.OpenWrite(); }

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
bool SelectFrames(const CBatchArgs& args, CAviReader& reader)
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
                    ("Error: --frames " + strRange + ": " + avifile::QuotedName(args.strInput) + ": the video holds " +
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
// found at once; it is replaced (the input may be the same file) only when every frame is in it.
bool StreamVideo(const CBatchArgs& args, CBatchProgress& progress)
{
    std::optional<CFilterWriter> output;
    CAviReader reader(args.strInput.c_str());
    if (!reader.OpenRead() || !reader.GetFileInfo() || !reader.GetVideoStream() || !SelectFrames(args, reader))
        return false;
    if (args.rate.bSource && (reader.GetRate() == 0 || reader.GetScale() == 0)) {
        reader.ReleaseStreams();
        reader.ReleaseFile();
        MessageBoxA(nullptr, ("Error: --rate source: " + args.strInput + ": its header gives no frame rate").c_str(),
                    "Error", MB_OK | MB_ICONERROR);
        return false;
    }
    // The source's rate exactly as its header gives it: scale and rate, not reduced.
    const DWORD dwScale = args.rate.bSource ? reader.GetScale() : args.rate.dwScale;
    const DWORD dwRate = args.rate.bSource ? reader.GetRate() : args.rate.dwRate;
    CFilterWriter& writer = output.emplace(args.strOutput, args, dwScale, dwRate);
    if (!writer.OpenWrite()) {
        reader.ReleaseStreams();
        reader.ReleaseFile();
        return false;
    }
    WarnIfShort(reader, args.strInput);
    progress.Start("Filtering", reader.FramesToRead());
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
        MessageBoxA(nullptr, "Error: the video has no frames", "Error", MB_OK | MB_ICONERROR);
        return false;
    }
    // The reader lets the input go before the writer renames its file over the target, which
    // may be the same file.
    reader.ReleaseStreams();
    reader.ReleaseFile();
    return writer.Complete();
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
    CBatchProgress progress(CBatchProgress::StderrIsTerminal());
    CProgressBeforeErrors errors(progress);
    const bool bOk = StreamVideo(args, progress);
    progress.Finish();
    return bOk ? kExitOk : kExitFailure;
}

int RunInfo(const CBatchArgs& args)
{
    CAviReader reader(args.strInput.c_str());
    if (!reader.OpenRead() || !reader.GetFileInfo() || !reader.GetVideoStream())
        return kExitFailure;
    const BITMAPINFOHEADER* pbi = reader.GetFirstFrame();
    if (!pbi)
        return kExitFailure;
    WarnIfShort(reader, args.strInput);
    const std::string strInfo = args.bJson ? DescribeVideo(reader, *pbi).Json() : DescribeVideo(reader, *pbi).Text();
    std::fputs(strInfo.c_str(), stdout);
    return std::fflush(stdout) == 0 ? kExitOk : kExitFailure;
}
