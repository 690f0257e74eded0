#include "video/aviwriter.h"

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <exception>
#include <string>

#include "platform/avifile/aviwrite.h"

namespace {
// Frame positions index the list with its bound-tested access: a negative one is out of range too.
const CDib& FrameAt(const CFrameList& frames, int nFrame) { return frames.at(static_cast<std::size_t>(nFrame)); }
} // namespace

// With a scale of 1, dwRate is in whole frames per second: 15 gives 15 / 1.
CAviWriter::CAviWriter(LPCSTR pszFileName, DWORD dwRate) : CAviWriter(pszFileName, 1, dwRate, comptypeDIB) {}

CAviWriter::CAviWriter(LPCSTR pszFileName, DWORD dwScale, DWORD dwRate, DWORD fccCodec)
    : m_pszFileName(pszFileName), m_dwScale(dwScale), m_dwRate(dwRate), m_fccCodec(fccCodec),
      m_nUncaught(std::uncaught_exceptions())
{
}

CAviWriter::~CAviWriter()
{
    // A save that an exception leaves has not written every frame it meant to: the file goes
    // and the target stays, without a box (the exception is the caller's to report).
    if (std::uncaught_exceptions() > m_nUncaught)
        Abandon();
    ReleaseStreams();
    ReleaseFileAndComplete();
}

bool CAviWriter::Complete()
{
    ReleaseStreams();
    return ReleaseFileAndComplete();
}

bool CAviWriter::ReleaseFileAndComplete()
{
    if (!m_pFile)
        return false;
    const HRESULT hr = avifile::ReleaseAndComplete(m_pFile);
    m_pFile = nullptr;
    if (hr == AVIERR_FILEWRITE) {
        // The last samples and the headers go out only now: a disk that fills up with them is
        // the same failure as one that fills up with an earlier frame, and says so the same way,
        // however many frames the codec or the buffers held back.
        ShowError("Error: AVIStreamWrite", LibraryReason(m_pszFileName, "it cannot be written"));
        return false;
    }
    if (hr != AVIERR_OK) {
        ShowError("Error: AVIFileRelease", LibraryReason(m_pszFileName, "it cannot be completed"));
        return false;
    }
    return true;
}

bool CAviWriter::OpenWrite(bool bMayReplace)
{
    const UINT uMode = OF_WRITE | OF_CREATE | (bMayReplace ? 0 : OF_NOREPLACE);
    if (AVIFileOpenA(&m_pFile, m_pszFileName, uMode, nullptr) != AVIERR_OK) {
        m_pFile = nullptr;
        ShowError("Error: AVIFileOpenWrite", LibraryReason(m_pszFileName, "it cannot be created"));
        return false;
    }
    return true;
}

bool CAviWriter::CopyFormat(int nFrame, const CFrameList& frames) { return CopyFormat(FrameAt(frames, nFrame)); }

bool CAviWriter::CopyFormat(const CDib& image) { return CopyFormat(image.GetBitmapInfoHeader()); }

bool CAviWriter::CopyFormat(const BITMAPINFOHEADER& bih)
{
    m_bih = bih;
    // The pointer goes to the writer's own copy, so the picture the header came from may change or
    // go before the stream is created.
    m_lpbi = &m_bih;
    return true;
}

bool CAviWriter::CreateStream()
{
    std::memset(&m_streamInfo, 0, sizeof(m_streamInfo));
    m_streamInfo.fccType = streamtypeVIDEO;
    m_streamInfo.fccHandler = 0;
    m_streamInfo.dwScale = m_dwScale;
    m_streamInfo.dwRate = m_dwRate;
    m_streamInfo.dwSuggestedBufferSize = m_lpbi->biSizeImage;
    SetRect(&m_streamInfo.rcFrame, 0, 0, int(m_lpbi->biWidth), int(m_lpbi->biHeight));

    if (AVIFileCreateStreamA(m_pFile, &m_pStream, &m_streamInfo) != AVIERR_OK) {
        const std::string strReason = LibraryReason(m_pszFileName, "its video stream cannot be created");
        m_pStream = nullptr;
        ReleaseFile();
        ShowError("Error: AVIFileCreateStream", strReason);
        return false;
    }
    return true;
}

bool CAviWriter::MakeCompressedStream()
{
    std::memset(&m_compressOptions, 0, sizeof(m_compressOptions));
    m_compressOptions.fccHandler = m_fccCodec;

    if (AVIMakeCompressedStream(&m_pStreamCompressed, m_pStream, &m_compressOptions, nullptr) != AVIERR_OK) {
        const std::string strReason = LibraryReason(
            m_pszFileName, m_fccCodec == comptypeDIB ? "the uncompressed form cannot be set up" : "its encoder cannot be set up");
        // Cleared first, so that ReleaseStreams releases the plain stream alone and does not touch
        // a handle the failed call may have left.
        m_pStreamCompressed = nullptr;
        ReleaseStreams();
        ReleaseFile();
        ShowError("Error: AVIMakeCompressedStream", strReason);
        return false;
    }
    const LONG cbFormat = LONG(m_lpbi->biSize + 4 * m_lpbi->biClrUsed);
    if (AVIStreamSetFormat(m_pStreamCompressed, 0, m_lpbi, cbFormat) != AVIERR_OK) {
        const std::string strReason = LibraryReason(m_pszFileName, "the frames' format cannot be written");
        ReleaseStreams();
        ReleaseFile();
        ShowError("Error: AVIStreamSetFormat", strReason);
        return false;
    }
    return true;
}

bool CAviWriter::WriteFrame(int nFrame, const CFrameList& frames) { return WriteFrame(nFrame, FrameAt(frames, nFrame)); }

bool CAviWriter::WriteFrame(int nFrame, const CDib& image)
{
    if (image.IsEmpty())
        return FailFrame(Reason(m_pszFileName, "frame " + std::to_string(nFrame + 1) + " holds no picture"));
    return WriteFrame(nFrame, image.GetBitmapInfoHeader(), image.GetBits());
}

bool CAviWriter::WriteFrame(int nFrame, const BITMAPINFOHEADER& bih, const BYTE* pBits)
{
    // The frame is handed over from the caller's picture itself: the library only reads the pixels,
    // whatever its signature says.
    const std::uint64_t cbBits = bih.biSizeImage;
    const std::string strFrame = "frame " + std::to_string(nFrame + 1);
    // The size is passed as a signed LONG, whose maximum is 2147483647: a biSizeImage of
    // 2147483648 would turn negative in the cast below.
    if (cbBits > LONG_MAX)
        return FailFrame(Reason(m_pszFileName, strFrame + " is too large to be written"));
    if (AVIStreamWrite(m_pStreamCompressed, nFrame, 1, const_cast<BYTE*>(pBits), LONG(cbBits), AVIIF_KEYFRAME,
                       nullptr, nullptr) != AVIERR_OK)
        return FailFrame(LibraryReason(m_pszFileName, (strFrame + " cannot be written").c_str()));
    return true;
}

bool CAviWriter::FailFrame(const std::string& strReason)
{
    // Whatever refused the frame, the file is not the video asked for: the target stays.
    Abandon();
    ShowError("Error: AVIStreamWrite", strReason);
    return false;
}

void CAviWriter::Abandon()
{
    // Giving the file up needs its handle, so it comes before ReleaseFile clears it. With nothing
    // open, the whole call does nothing.
    if (m_pFile)
        avifile::AbandonWrite(m_pFile);
    ReleaseStreams();
    ReleaseFile();
}
