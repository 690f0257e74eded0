// CAviWriter: writes frames as an AVI with one video stream, from a frame list or one picture at a
// time: uncompressed, as the program saves, or through one of the lossless encoders.
//
// The steps run in a fixed order: OpenWrite, CopyFormat, CreateStream, MakeCompressedStream,
// then WriteFrame for frame 0, 1, 2, ... The caller stops at the first step that returns false;
// that step has released what was open and shown its error box. The AVI is complete once
// Complete has returned true, or once the writer is destroyed: until then it is a temporary file
// beside the target, and the target keeps its old content if anything fails. A writer destroyed
// while an exception unwinds its caller gives the file up instead: those frames are not all.
#pragma once

#include <string>

#include "image/framelist.h"
#include "platform/win32/windef.h"
#include "video/avibase.h"

class CAviWriter : public CAviBase {
public:
    // pszFileName is kept, not copied: it must stay unchanged while the writer lives. A bare name
    // is taken relative to the current directory.
    CAviWriter(LPCSTR pszFileName, DWORD dwRate);
    // A rate of dwRate / dwScale frames per second, compressed with fccCodec (comptypeDIB: stored
    // as they are; comptypeFFV1 or comptypeULRG: losslessly encoded).
    CAviWriter(LPCSTR pszFileName, DWORD dwScale, DWORD dwRate, DWORD fccCodec);
    // Completes the AVI as Complete does, if that has not been done; gives it up, as Abandon
    // does, when an exception is unwinding the caller.
    ~CAviWriter();

    // bMayReplace false: the AVI is to be a new file, so it takes the target's name only where no
    // file has it; one that another program makes there meanwhile is kept, and the step that
    // finds it fails (this one, or Complete).
    bool OpenWrite(bool bMayReplace = true);
    // Takes the header of frames[nFrame] (or of image, or bih) as the stream's format; always true.
    bool CopyFormat(int nFrame, const CFrameList& frames);
    bool CopyFormat(const CDib& image);
    bool CopyFormat(const BITMAPINFOHEADER& bih);
    bool CreateStream();
    bool MakeCompressedStream();
    // Writes frames[nFrame] (or image) as sample nFrame.
    bool WriteFrame(int nFrame, const CFrameList& frames);
    bool WriteFrame(int nFrame, const CDib& image);
    // Writes the rows at pBits, of the picture that bih describes as CDib::HeaderFor does.
    bool WriteFrame(int nFrame, const BITMAPINFOHEADER& bih, const BYTE* pBits);

    // Releases the streams and then the file, which completes the AVI: the final writes, the
    // flush to disk and the rename over the target. False when that fails, with
    // "Error: AVIStreamWrite" shown when bytes could not be written (the disk full: the same box
    // and reason as at a frame's write) and "Error: AVIFileRelease" when the written file cannot
    // be put in its place; and false when no file is open (a step failed, the file was given up
    // or already completed).
    bool Complete();

    // Gives the file up without a box, as a failed step does: the temporary file goes and the
    // target keeps its old content. For a caller whose frames stop coming.
    void Abandon();

private:
    bool ReleaseFileAndComplete();
    // A frame that was refused: the file is given up and the box shows strReason.
    bool FailFrame(const std::string& strReason);

    LPCSTR m_pszFileName;
    DWORD m_dwScale;
    DWORD m_dwRate;
    DWORD m_fccCodec;
    // Exceptions already on their way at construction; one more at destruction is unwinding.
    int m_nUncaught;
};
