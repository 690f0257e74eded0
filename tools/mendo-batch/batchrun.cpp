#include "tools/mendo-batch/batchrun.h"

#include <cstdio>
#include <string>

#include "filters/filters.h"
#include "platform/avifile/aviread.h"
#include "platform/win32/msgbox.h"
#include "tools/mendo-batch/batchprogress.h"
#include "video/avireader.h"
#include "video/aviwriter.h"

namespace {
// The rate of every save, as in the program.
constexpr DWORD kSaveRate = 15;

// The reader with the two facts --info and the progress bar need: the length the file reports
// (the frames ReadFrames reads) and frame 0 as the decoder delivers it.
class CBatchReader : public CAviReader {
public:
    using CAviReader::CAviReader;
    DWORD GetFrameCount() const { return m_fileInfo.dwLength; }
    // A file cut short holds fewer frames than its headers name. It loads with what it holds, as
    // in the program; here the user hears of it, on a line of its own before any progress.
    void WarnIfShort(const std::string& strName) const
    {
        const DWORD nNamed = avifile::HeaderFrameCount(m_pFile);
        if (GetFrameCount() < nNamed)
            std::fprintf(stderr, "warning: %s holds %lu of the %lu frames its header names\n", strName.c_str(),
                         static_cast<unsigned long>(GetFrameCount()), static_cast<unsigned long>(nNamed));
    }
    // Frame 0's header, or null (with the error box shown and everything released).
    const BITMAPINFOHEADER* GetFirstFrame()
    {
        m_lpbi = static_cast<LPBITMAPINFOHEADER>(AVIStreamGetFrame(m_pGetFrame, 0));
        if (!m_lpbi) {
            const std::string strReason = FrameReason(0);
            ReleaseStreams();
            ReleaseFile();
            ShowError("Error: AVIStreamGetFrame", strReason);
        }
        return m_lpbi;
    }
};

// Notes every error box on its way to the default sink (its text on standard error), after
// ending the progress line. The writer reports a failed completion only through a box, from its
// destructor, so the boxes are what tells a failed run.
class CErrorWatch {
public:
    explicit CErrorWatch(CBatchProgress& progress) : m_progress(progress)
    {
        m_previous = win32::SetMessageBoxSink([this](HWND hWnd, const char* pszText, const char* pszCaption, UINT uType) {
            m_progress.Finish();
            m_bErrorShown = true;
            return m_previous(hWnd, pszText, pszCaption, uType);
        });
    }
    ~CErrorWatch() { win32::SetMessageBoxSink(std::move(m_previous)); }
    CErrorWatch(const CErrorWatch&) = delete;
    CErrorWatch& operator=(const CErrorWatch&) = delete;
    bool ErrorShown() const { return m_bErrorShown; }

private:
    CBatchProgress& m_progress;
    win32::MessageBoxSink m_previous;
    bool m_bErrorShown = false;
};

// Writes each frame through the filter as the reader hands it on. The stream takes its format
// from frame 0, as the program's Save does from the first frame of its list.
class CFilterWriter {
public:
    CFilterWriter(const std::string& strOutput, int nFilter) : m_writer(strOutput.c_str(), kSaveRate), m_nFilter(nFilter)
    {
    }

    bool OpenWrite() { return m_writer.OpenWrite(); }

    bool Write(DWORD nFrame, CDib* pFrame)
    {
        if (nFrame == 0 &&
            !(m_writer.CopyFormat(*pFrame) && m_writer.CreateStream() && m_writer.MakeCompressedStream()))
            return false;
        ApplyFilter(pFrame, m_nFilter);
        if (!m_writer.WriteFrame(int(nFrame), *pFrame))
            return false;
        ++m_nWritten;
        return true;
    }

    DWORD Written() const { return m_nWritten; }
    // The target keeps its old content.
    void Abandon() { m_writer.Abandon(); }

private:
    CAviWriter m_writer;
    const int m_nFilter;
    DWORD m_nWritten = 0;
};

// Reads, filters and writes one frame at a time, so that memory stays flat whatever the length.
// The target is opened before the first frame is read, so that one that cannot be created is
// found at once; it is replaced (the input may be the same file) only when every frame is in it.
bool StreamVideo(const CBatchArgs& args, CBatchProgress& progress)
{
    // The reader goes first when this ends, so that it has let the input go before the writer
    // completes its file and renames it over the target.
    CFilterWriter writer(args.strOutput, args.nFilter);
    CBatchReader reader(args.strInput.c_str());
    if (!reader.OpenRead() || !reader.GetFileInfo() || !reader.GetVideoStream())
        return false;
    if (!writer.OpenWrite()) {
        reader.ReleaseStreams();
        reader.ReleaseFile();
        return false;
    }
    reader.WarnIfShort(args.strInput);
    progress.Start("Filtering", reader.GetFrameCount());
    reader.SetProgress([&progress](DWORD nFrame, DWORD) { progress.Update(nFrame); });
    const bool bOk =
        reader.StreamFrames([&writer](DWORD nFrame, CDib* pFrame) { return writer.Write(nFrame, pFrame); });
    if (!bOk) {
        writer.Abandon();
        return false;
    }
    progress.Update(writer.Written());
    progress.Finish();
    if (writer.Written() == 0) {
        MessageBoxA(nullptr, "Error: the video has no frames", "Error", MB_OK | MB_ICONERROR);
        return false;
    }
    return true;
}
} // namespace

int RunFilter(const CBatchArgs& args)
{
    CBatchProgress progress(CBatchProgress::StderrIsTerminal());
    CErrorWatch watch(progress);
    bool bOk = StreamVideo(args, progress);
    progress.Finish();
    return bOk && !watch.ErrorShown() ? kExitOk : kExitFailure;
}

int RunInfo(const CBatchArgs& args)
{
    CBatchProgress progress(false);
    CErrorWatch watch(progress);
    CBatchReader reader(args.strInput.c_str());
    if (!reader.OpenRead() || !reader.GetFileInfo() || !reader.GetVideoStream())
        return kExitFailure;
    const BITMAPINFOHEADER* pbi = reader.GetFirstFrame();
    if (!pbi)
        return kExitFailure;
    reader.WarnIfShort(args.strInput);
    std::printf("frames: %lu\nwidth: %ld\nheight: %ld\nbit count: %u\n", static_cast<unsigned long>(reader.GetFrameCount()),
                static_cast<long>(pbi->biWidth), static_cast<long>(pbi->biHeight), unsigned(pbi->biBitCount));
    return std::fflush(stdout) == 0 && !watch.ErrorShown() ? kExitOk : kExitFailure;
}
