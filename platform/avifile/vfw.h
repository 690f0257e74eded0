// The AVI file services: the calls the program's reader and writer make (their records, flags
// and results in vfwdef.h).
//
// Our own implementation over a RIFF/AVI (and OpenDML) parser and writer, with libavcodec and
// libswscale as the frame decoder. The handles are reference-counted objects of this layer.
#pragma once

#include <cstdint>

#include "platform/win32/vfwdef.h"
#include "platform/win32/windef.h"

// Library lifetime. Init and Exit pair up; the count is kept so that tests can check the pairing.
void AVIFileInit();
void AVIFileExit();

// Files.
HRESULT AVIFileOpenA(PAVIFILE* ppfile, LPCSTR szFile, UINT uMode, const void* lpHandler);
HRESULT AVIFileInfoA(PAVIFILE pfile, AVIFILEINFOA* pfi, LONG lSize);
HRESULT AVIFileGetStream(PAVIFILE pfile, PAVISTREAM* ppavi, DWORD fccType, LONG lParam);
HRESULT AVIFileCreateStreamA(PAVIFILE pfile, PAVISTREAM* ppavi, const AVISTREAMINFOA* psi);
ULONG AVIFileAddRef(PAVIFILE pfile);
ULONG AVIFileRelease(PAVIFILE pfile);

// Streams.
ULONG AVIStreamAddRef(PAVISTREAM pavi);
ULONG AVIStreamRelease(PAVISTREAM pavi);
HRESULT AVIStreamInfoA(PAVISTREAM pavi, AVISTREAMINFOA* psi, LONG lSize);
HRESULT AVIMakeCompressedStream(PAVISTREAM* ppsCompressed, PAVISTREAM psSource,
                                const AVICOMPRESSOPTIONS* lpOptions, const void* pclsidHandler);
HRESULT AVIStreamSetFormat(PAVISTREAM pavi, LONG lPos, LPVOID lpFormat, LONG cbFormat);
HRESULT AVIStreamWrite(PAVISTREAM pavi, LONG lStart, LONG lSamples, LPVOID lpBuffer, LONG cbBuffer,
                       DWORD dwFlags, LONG* plSampWritten, LONG* plBytesWritten);

// A stream's samples as they are stored (reader side). ReadFormat copies the format record
// ('strf') into lpFormat, at most *lpcbFormat bytes, and sets *lpcbFormat to the bytes it holds
// (lpFormat null: only the size). Read copies sample lStart of a video stream, one sample a
// call, and sets *plBytes to its size (lpBuffer null: only the size; AVIERR_BUFFERTOOSMALL when
// cbBuffer is less). FindSample answers the nearest sample at or before (FIND_PREV, the default)
// or at or after (FIND_NEXT) lPos that is a key frame (FIND_KEY) or holds data (FIND_ANY), or -1.
HRESULT AVIStreamReadFormat(PAVISTREAM pavi, LONG lPos, LPVOID lpFormat, LONG* lpcbFormat);
HRESULT AVIStreamRead(PAVISTREAM pavi, LONG lStart, LONG lSamples, LPVOID lpBuffer, LONG cbBuffer, LONG* plBytes,
                      LONG* plSamples);
LONG AVIStreamFindSample(PAVISTREAM pavi, LONG lPos, LONG lFlags);
inline LONG AVIStreamNearestKeyFrame(PAVISTREAM pavi, LONG lPos)
{
    return AVIStreamFindSample(pavi, lPos, FIND_PREV | FIND_KEY);
}
inline bool AVIStreamIsKeyFrame(PAVISTREAM pavi, LONG lPos) { return lPos >= 0 && AVIStreamNearestKeyFrame(pavi, lPos) == lPos; }

// The frame decoder. lpbiWanted null: the decoder's own output format.
PGETFRAME AVIStreamGetFrameOpen(PAVISTREAM pavi, LPBITMAPINFOHEADER lpbiWanted);
LPVOID AVIStreamGetFrame(PGETFRAME pg, LONG lPos);
HRESULT AVIStreamGetFrameClose(PGETFRAME pg);
// The memory the frame decoder may take at most while every frame is read in order, beside the
// frames the caller copies out: what a load needs on top of its frames. 0 for null.
std::uint64_t AVIStreamGetFrameWorkingSet(PGETFRAME pg);

// Why the last call of this thread that failed did so, in plain words and without the file's
// name ("not an AVI file (it starts with ftyp, an MP4 file)"); empty when it had nothing to add to
// its result. Every call above starts by clearing it.
LPCSTR AVIGetLastReason();
