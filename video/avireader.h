// CAviReader: decodes every frame of an AVI's first video stream, in order.
//
// Four steps, called in this order, each stopping the load when it returns false:
// OpenRead, GetFileInfo, GetVideoStream, then ReadFrames (every frame kept in a frame list),
// StreamFrames or ViewFrames (each frame handed on and let go). A failing step releases what is
// open, shows an error box and returns false; the frame list then holds what it held before. The
// last steps are one reading loop with the same decoder and read-ahead; they differ only in where
// a frame goes.
#pragma once

#include <functional>
#include <string>
#include <utility>

#include "image/framelist.h"
#include "platform/avifile/aviread.h"
#include "platform/win32/windef.h"
#include "video/avibase.h"

class CAviReader : public CAviBase {
public:
    // Keeps the caller's pointer: the name must stay unchanged while the reader lives.
    explicit CAviReader(LPCSTR pszFileName);

    bool OpenRead();
    bool GetFileInfo();
    bool GetVideoStream();
    // Frame 0 must be 24 bits per pixel; then appends every frame, in order, to *pFrames. The
    // whole video must fit in the memory available, which is checked before any frame is kept.
    bool ReadFrames(CFrameList* pFrames);

    // Called with each frame in order, in a picture of the reader's own that the sink may change
    // (a filter in place) and that holds the next frame once the sink returns. A sink that
    // returns false stops the reading; it has shown its own error box, the reader shows none.
    using FrameSink = std::function<bool(DWORD nFrame, CDib* pFrame)>;
    // Frame 0 must be 24 bits per pixel; then hands every frame, in order, to fnSink. Only one
    // frame is held at a time, so a video of any length can be read.
    bool StreamFrames(const FrameSink& fnSink);

    // Called with each frame in order, read-only: the header of a picture of its geometry as the
    // frame list holds it, and the decoder's own rows, valid until the sink returns. A sink that
    // only reads the pixels (writes them on unchanged) is spared a copy of every frame. The rest
    // is as StreamFrames.
    using FrameViewSink = std::function<bool(DWORD nFrame, const BITMAPINFOHEADER& bih, const BYTE* pBits)>;
    bool ViewFrames(const FrameViewSink& fnSink);

    // What the file says of its first video stream, once GetVideoStream has succeeded: the frames
    // it holds (the length ReadFrames and StreamFrames read), the frames its headers name (more
    // than it holds when the file was cut short), its rate as dwRate / dwScale frames per second,
    // and its codec (false when none is known).
    DWORD GetFrameCount() const { return m_fileInfo.dwLength; }
    DWORD GetHeaderFrameCount() const;
    DWORD GetRate() const { return m_fileInfo.dwRate; }
    DWORD GetScale() const { return m_fileInfo.dwScale; }
    // The frame size its main header gives, after GetFileInfo.
    DWORD GetHeaderWidth() const { return m_fileInfo.dwWidth; }
    DWORD GetHeaderHeight() const { return m_fileInfo.dwHeight; }
    bool GetCodec(avifile::VideoCodec* pCodec) const;

    // Decodes frame 0 for a caller that only describes the video, at whatever bit count it
    // decodes to: its header, valid until the next frame is decoded; null, with everything
    // released and the box shown, when it cannot be decoded. The loading steps check the same
    // frame the same way before they read.
    const BITMAPINFOHEADER* GetFirstFrame();

    // Optional, before the reading step: only nCount frames from frame nFirst (counted from 0)
    // are read, the first of them decoded from the key frame before it; the sinks and the
    // progress count them from 0, as if the video began there. A range that reaches past the
    // video's end stops at its end. By default every frame is read.
    void SetFrameRange(DWORD nFirst, DWORD nCount)
    {
        m_nFirstFrame = nFirst;
        m_nRangeFrames = nCount;
    }

    // The frames the reading step reads: the range's that the video holds, or every frame.
    DWORD FramesToRead() const;

    // Optional: told (nFrame, nCount) before ReadFrames decodes each frame, so a caller can show
    // how far a long load has come. It must not touch the reader or the frame list.
    using Progress = std::function<void(DWORD nFrame, DWORD nCount)>;
    void SetProgress(Progress fnProgress) { m_fnProgress = std::move(fnProgress); }

private:
    // Why frame nFrame was not delivered, for the box: which file, which frame of how many, and
    // what the AVI services said of it.
    std::string FrameReason(DWORD nFrame) const;

    // What the reading loop's taker made of a decoded frame.
    enum class Taken { kKept, kNoMemory, kStopped };
    using FrameTaker = std::function<Taken(DWORD nFrame, const BITMAPINFOHEADER& bih, const BYTE* pBits)>;

    // Frame 0, which must be 24 bits per pixel; false (released, box shown) otherwise.
    bool ReadFirstFrame();
    bool ReserveFrames(CFrameList* pFrames, std::string* pstrReason);
    // The reading loop: decodes every frame in order and gives it to fnTake. pFrames (null when
    // nothing is kept) loses what this read appended when the loop fails.
    bool TakeFrames(const FrameTaker& fnTake, CFrameList* pFrames, std::size_t nKeep);
    // Ends ReadFrames on a failure: the frames this call appended go again, the decoder, the
    // streams and the file are released, and the box shows pszText with strReason under it.
    bool FailReading(CFrameList* pFrames, std::size_t nKeep, const char* pszText, const std::string& strReason);
    bool FailNoMemory(CFrameList* pFrames, std::size_t nKeep, const std::string& strReason);

    DWORD FirstFrame() const { return m_nFirstFrame; }

    LPCSTR m_pszFileName;
    Progress m_fnProgress;
    DWORD m_nFirstFrame = 0;
    DWORD m_nRangeFrames = DWORD(-1);
};
