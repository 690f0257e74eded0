#include "video/avireader.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>

#include "image/dibblock.h"
#include "video/memoryfit.h"

namespace {
constexpr WORD kFrameBitCount = 24;
constexpr std::size_t kMessageLength = 128;

// The block of one 24-bit frame of nWidth x nHeight: its header and its rows.
std::uint64_t FrameBlockBytes(std::uint64_t nWidth, std::uint64_t nHeight)
{
    const std::uint64_t nLineWidth = (nWidth * kFrameBitCount + 31) / 32 * 4;
    return sizeof(BITMAPINFOHEADER) + nLineWidth * nHeight;
}

// The bytes one frame takes in the list: its block and its list element.
std::uint64_t FrameCost(std::uint64_t nWidth, std::uint64_t nHeight)
{
    return FrameBlockBytes(nWidth, nHeight) + sizeof(CDib);
}

// Copies a decoded frame into Image, giving it a block first unless it already has one of that
// geometry. False when no memory is left for the block.
bool CopyDecoded(CDib& Image, const BITMAPINFOHEADER& bih, const BYTE* pBits)
{
    if (Image.IsEmpty() || Image.GetWidth() != DWORD(bih.biWidth) || Image.GetHeight() != DWORD(bih.biHeight) ||
        Image.GetBitCount() != bih.biBitCount) {
        if (!Image.Create(DWORD(bih.biWidth), DWORD(bih.biHeight), bih.biBitCount))
            return false;
    }
    std::memcpy(Image.GetBits(), pBits, std::size_t(Image.GetLineWidth()) * Image.GetHeight());
    return true;
}

} // namespace

CAviReader::CAviReader(LPCSTR pszFileName) : m_pszFileName(pszFileName) {}

bool CAviReader::OpenRead()
{
    if (AVIFileOpenA(&m_pFile, m_pszFileName, OF_READ, nullptr) != 0) {
        ShowError("Error: AviFileOpenRead", LibraryReason(m_pszFileName, "it cannot be opened"));
        return false;
    }
    return true;
}

bool CAviReader::GetFileInfo()
{
    if (AVIFileInfoA(m_pFile, &m_fileInfo, sizeof(AVIFILEINFOA)) != 0) {
        ReleaseFile();
        ShowError("Error: AVIFileInformation", LibraryReason(m_pszFileName, "its file information cannot be read"));
        return false;
    }
    return true;
}

bool CAviReader::GetVideoStream()
{
    if (AVIFileGetStream(m_pFile, &m_pStream, streamtypeVIDEO, 0) != 0) {
        ReleaseStreams();
        ReleaseFile();
        ShowError("Error: AVIFileGetStream", LibraryReason(m_pszFileName, "the file holds no video stream"));
        return false;
    }
    m_pGetFrame = AVIStreamGetFrameOpen(m_pStream, nullptr);
    if (!m_pGetFrame) {
        const std::string strReason = LibraryReason(m_pszFileName, "the video's frames cannot be decoded");
        ReleaseStreams();
        ReleaseFile();
        ShowError("Error: AVIStreamGetFrameOpen", strReason);
        return false;
    }
    return true;
}

DWORD CAviReader::GetHeaderFrameCount() const { return avifile::HeaderFrameCount(m_pFile); }

bool CAviReader::GetCodec(avifile::VideoCodec* pCodec) const { return avifile::FirstVideoCodec(m_pFile, pCodec); }

const BITMAPINFOHEADER* CAviReader::GetFirstFrame()
{
    const DWORD nFirst = FirstFrame();
    m_lpbi = static_cast<LPBITMAPINFOHEADER>(AVIStreamGetFrame(m_pGetFrame, LONG(nFirst)));
    if (!m_lpbi)
        FailReading(nullptr, 0, "Error: AVIStreamGetFrame", FrameReason(nFirst));
    return m_lpbi;
}

DWORD CAviReader::FramesToRead() const
{
    if (m_nFirstFrame >= m_fileInfo.dwLength)
        return 0;
    return std::min<DWORD>(m_nRangeFrames, m_fileInfo.dwLength - m_nFirstFrame);
}

bool CAviReader::ReadFirstFrame()
{
    if (!GetFirstFrame())
        return false;
    if (m_lpbi->biBitCount != kFrameBitCount) {
        // The frame lives in the decoder's memory: what the reason says of it is taken first.
        const std::string strReason = Reason(m_pszFileName, "its frames decode to " + std::to_string(m_lpbi->biBitCount) +
                                                                " bits per pixel, and only 24-bit frames are loaded");
        ReleaseStreams();
        ReleaseFile();
        ShowError("Error: Bitmap->biBitCount must be 24 bits", strReason);
        return false;
    }
    return true;
}

bool CAviReader::ReadFrames(CFrameList* pFrames)
{
    const std::size_t nKeep = pFrames->size();
    if (!ReadFirstFrame())
        return false;
    std::string strReason;
    if (!ReserveFrames(pFrames, &strReason))
        return FailNoMemory(pFrames, nKeep, strReason);
    // Each frame is copied once, from the decoder's buffer into the block it keeps in the list;
    // the blocks are announced first, so that they come already faulted in.
    image::ExpectBlocks(std::size_t(FrameBlockBytes(DWORD(m_lpbi->biWidth), DWORD(m_lpbi->biHeight))),
                        FramesToRead());
    return TakeFrames(
        [pFrames](DWORD, const BITMAPINFOHEADER& bih, const BYTE* pBits) {
            CDib Image;
            if (!CopyDecoded(Image, bih, pBits))
                return Taken::kNoMemory;
            pFrames->push_back(std::move(Image));  // the room was reserved: moving the block cannot fail
            return Taken::kKept;
        },
        pFrames, nKeep);
}

bool CAviReader::StreamFrames(const FrameSink& fnSink)
{
    if (!ReadFirstFrame())
        return false;
    // One picture for every frame: its block is taken once, not once a frame.
    CDib Image;
    return TakeFrames(
        [&Image, &fnSink](DWORD nFrame, const BITMAPINFOHEADER& bih, const BYTE* pBits) {
            if (!CopyDecoded(Image, bih, pBits))
                return Taken::kNoMemory;
            return fnSink(nFrame, &Image) ? Taken::kKept : Taken::kStopped;
        },
        nullptr, 0);
}

bool CAviReader::ViewFrames(const FrameViewSink& fnSink)
{
    if (!ReadFirstFrame())
        return false;
    return TakeFrames(
        [&fnSink](DWORD nFrame, const BITMAPINFOHEADER& bih, const BYTE* pBits) {
            const BITMAPINFOHEADER plain = CDib::HeaderFor(DWORD(bih.biWidth), DWORD(bih.biHeight), bih.biBitCount);
            return fnSink(nFrame, plain, pBits) ? Taken::kKept : Taken::kStopped;
        },
        nullptr, 0);
}

// The whole video is held in memory, so a video that cannot fit is refused before any frame is
// decoded, rather than taking the machine's memory until the program dies.
bool CAviReader::ReserveFrames(CFrameList* pFrames, std::string* pstrReason)
{
    // The decoder's own pictures and those it reads ahead are taken while the frames come in.
    const MemoryNeed need{FrameCost(DWORD(m_lpbi->biWidth), DWORD(m_lpbi->biHeight)) * FramesToRead(),
                          AVIStreamGetFrameWorkingSet(m_pGetFrame)};
    const std::optional<std::uint64_t> nAvailable = AvailableMemory();
    if (!NeedFits(need, nAvailable)) {
        *pstrReason = Reason(m_pszFileName, ShortOfMemory("the decoded video", need, nAvailable));
        return false;
    }
    try {
        pFrames->reserve(pFrames->size() + FramesToRead());
    } catch (const std::exception&) {
        *pstrReason = Reason(m_pszFileName, "the list of its frames cannot be allocated");
        return false;
    }
    return true;
}

std::string CAviReader::FrameReason(DWORD nFrame) const
{
    if (m_fileInfo.dwLength == 0)
        return Reason(m_pszFileName, "the video holds no frames");
    std::string strWhat = "frame " + std::to_string(nFrame + 1) + " of " + std::to_string(m_fileInfo.dwLength) +
                          " cannot be decoded";
    if (const char* pszWhy = AVIGetLastReason(); *pszWhy)
        strWhat += std::string(" (") + pszWhy + ")";
    return Reason(m_pszFileName, strWhat);
}

bool CAviReader::TakeFrames(const FrameTaker& fnTake, CFrameList* pFrames, std::size_t nKeep)
{
    const DWORD nFirst = FirstFrame(), nCount = FramesToRead();
    for (DWORD n = 0; n < nCount; ++n) {
        const DWORD i = nFirst + n;  // in the file
        if (m_fnProgress)
            m_fnProgress(n, nCount);
        m_lpbi = static_cast<LPBITMAPINFOHEADER>(AVIStreamGetFrame(m_pGetFrame, LONG(i)));
        if (!m_lpbi)
            return FailReading(pFrames, nKeep, "Error: AVIStreamGetFrame", FrameReason(i));
        const BYTE* pBits = reinterpret_cast<const BYTE*>(m_lpbi) + m_lpbi->biSize + 4 * m_lpbi->biClrUsed;
        switch (fnTake(n, *m_lpbi, pBits)) {
        case Taken::kKept: break;
        case Taken::kNoMemory:
            return FailNoMemory(pFrames, nKeep, Reason(m_pszFileName, "no memory is left for frame " + std::to_string(i + 1)));
        case Taken::kStopped:
            ReleaseStreams();
            ReleaseFile();
            return false;
        }
    }
    return true;
}

bool CAviReader::FailReading(CFrameList* pFrames, std::size_t nKeep, const char* pszText, const std::string& strReason)
{
    if (pFrames)
        pFrames->erase(pFrames->begin() + std::ptrdiff_t(nKeep), pFrames->end());
    ReleaseStreams();
    ReleaseFile();
    ShowError(pszText, strReason);
    return false;
}

bool CAviReader::FailNoMemory(CFrameList* pFrames, std::size_t nKeep, const std::string& strReason)
{
    char szText[kMessageLength];
    std::snprintf(szText, sizeof(szText), "Error: not enough memory for %lu frames of %ldx%ld",
                  static_cast<unsigned long>(FramesToRead()), static_cast<long>(m_lpbi->biWidth),
                  static_cast<long>(m_lpbi->biHeight));
    return FailReading(pFrames, nKeep, szText, strReason);
}
