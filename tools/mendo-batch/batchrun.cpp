#include "tools/mendo-batch/batchrun.h"

#include <cstdio>
#include <string>

#include "filters/filters.h"
#include "image/framelist.h"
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
    // Frame 0's header, or null (with the error box shown and everything released).
    const BITMAPINFOHEADER* GetFirstFrame()
    {
        m_lpbi = static_cast<LPBITMAPINFOHEADER>(AVIStreamGetFrame(m_pGetFrame, 0));
        if (!m_lpbi) {
            ReleaseStreams();
            ReleaseFile();
            ShowError("Error: AVIStreamGetFrame");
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

bool ReadVideo(const std::string& strInput, CFrameList* pFrames, CBatchProgress& progress)
{
    CBatchReader reader(strInput.c_str());
    if (!reader.OpenRead() || !reader.GetFileInfo() || !reader.GetVideoStream())
        return false;
    progress.Start("Reading", reader.GetFrameCount());
    reader.SetProgress([&progress](DWORD nFrame, DWORD) { progress.Update(nFrame); });
    const bool bOk = reader.ReadFrames(pFrames);
    if (bOk)
        progress.Update(pFrames->size());
    progress.Finish();
    if (bOk && pFrames->empty()) {
        MessageBoxA(nullptr, "Error: the video has no frames", "Error", MB_OK | MB_ICONERROR);
        return false;
    }
    return bOk;
}

// Filters each frame in place just before it is written: one list, each frame still in cache
// when it goes to the file.
bool FilterAndWrite(const std::string& strOutput, CFrameList& arrFrames, int nFilter, CBatchProgress& progress)
{
    CAviWriter obj(strOutput.c_str(), kSaveRate);
    if (!obj.OpenWrite() || !obj.CopyFormat(0, arrFrames) || !obj.CreateStream() || !obj.MakeCompressedStream())
        return false;
    progress.Start("Writing", arrFrames.size());
    for (int i = 0; i < int(arrFrames.size()); ++i) {
        ApplyFilter(&arrFrames[std::size_t(i)], nFilter);
        if (!obj.WriteFrame(i, arrFrames))
            return false;
        progress.Update(std::size_t(i) + 1);
    }
    return true;
}
} // namespace

int RunFilter(const CBatchArgs& args)
{
    CBatchProgress progress(CBatchProgress::StderrIsTerminal());
    CErrorWatch watch(progress);
    CFrameList arrFrames;
    bool bOk = ReadVideo(args.strInput, &arrFrames, progress);
    // The reader has let the input go: the output may be the same file.
    bOk = bOk && FilterAndWrite(args.strOutput, arrFrames, args.nFilter, progress);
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
    std::printf("frames: %lu\nwidth: %ld\nheight: %ld\nbit count: %u\n", static_cast<unsigned long>(reader.GetFrameCount()),
                static_cast<long>(pbi->biWidth), static_cast<long>(pbi->biHeight), unsigned(pbi->biBitCount));
    return std::fflush(stdout) == 0 && !watch.ErrorShown() ? kExitOk : kExitFailure;
}
