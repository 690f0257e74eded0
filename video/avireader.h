// CAviReader: decodes every frame of an AVI's first video stream into a frame list.
//
// Four steps, called in this order, each stopping the load when it returns false:
// OpenRead, GetFileInfo, GetVideoStream, ReadFrames. A failing step releases what is open, shows
// an error box and returns false; the frame list then holds what it held before.
#pragma once

#include <functional>
#include <utility>

#include "image/framelist.h"
#include "platform/win32/windef.h"
#include "video/avibase.h"

class CAviReader : public CAviBase {
public:
    // Keeps the caller's pointer: the name must stay unchanged while the reader lives.
    explicit CAviReader(LPCSTR pszFileName);

    bool OpenRead();
    bool GetFileInfo();
    bool GetVideoStream();
    // Frame 0 must be 24 bits per pixel; then appends every frame, in order, to *pFrames.
    bool ReadFrames(CFrameList* pFrames);

    // Optional: told (nFrame, nCount) before ReadFrames decodes each frame, so a caller can show
    // how far a long load has come. It must not touch the reader or the frame list.
    using Progress = std::function<void(DWORD nFrame, DWORD nCount)>;
    void SetProgress(Progress fnProgress) { m_fnProgress = std::move(fnProgress); }

private:
    bool ReserveFrames(CFrameList* pFrames);
    bool AppendFrames(CFrameList* pFrames);
    // Ends ReadFrames on a failure: the frames this call appended go again, the decoder, the
    // streams and the file are released, and the box shows pszText.
    bool FailReading(CFrameList* pFrames, std::size_t nKeep, const char* pszText);
    bool FailNoMemory(CFrameList* pFrames, std::size_t nKeep);

    LPCSTR m_pszFileName;
    Progress m_fnProgress;
};
