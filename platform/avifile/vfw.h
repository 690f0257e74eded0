// The AVI file services: the calls and records the program's reader and writer use.
//
// Our own implementation over a RIFF/AVI (and OpenDML) parser and writer, with libavcodec and
// libswscale as the frame decoder. The handles are reference-counted objects of this layer.
#pragma once

#include <cstdint>

#include "platform/win32/windef.h"

namespace avifile {
class AviFile;
class AviStream;
class GetFrame;
} // namespace avifile

using PAVIFILE = avifile::AviFile*;
using PAVISTREAM = avifile::AviStream*;
using PGETFRAME = avifile::GetFrame*;

inline constexpr UINT OF_READ = 0x0000;
inline constexpr UINT OF_WRITE = 0x0001;
inline constexpr UINT OF_READWRITE = 0x0002;
inline constexpr UINT OF_CREATE = 0x1000;
// Ours, with OF_WRITE | OF_CREATE: the file is to be new. It takes its name only where no file
// has it, when it is opened and when it is completed; one made there meanwhile is kept, and the
// completion fails.
inline constexpr UINT OF_NOREPLACE = 0x00010000;

inline constexpr DWORD streamtypeVIDEO = MAKEFOURCC('v', 'i', 'd', 's');
inline constexpr DWORD streamtypeAUDIO = MAKEFOURCC('a', 'u', 'd', 's');
inline constexpr DWORD streamtypeMIDI = MAKEFOURCC('m', 'i', 'd', 's');
inline constexpr DWORD streamtypeTEXT = MAKEFOURCC('t', 'x', 't', 's');
inline constexpr DWORD comptypeDIB = MAKEFOURCC('D', 'I', 'B', ' ');
// The lossless compressors the writer offers beside 'DIB ': FFV1, and Ut Video's RGB form.
inline constexpr DWORD comptypeFFV1 = MAKEFOURCC('F', 'F', 'V', '1');
inline constexpr DWORD comptypeULRG = MAKEFOURCC('U', 'L', 'R', 'G');

inline constexpr DWORD AVIIF_LIST = 0x00000001;
inline constexpr DWORD AVIIF_KEYFRAME = 0x00000010;
inline constexpr DWORD AVIIF_NOTIME = 0x00000100;

// What AVIStreamFindSample looks for, and in which direction from the position it is given.
inline constexpr LONG FIND_NEXT = 0x0001;
inline constexpr LONG FIND_PREV = 0x0004;
inline constexpr LONG FIND_KEY = 0x0010;
inline constexpr LONG FIND_ANY = 0x0020;

// Results: 0 is success, everything else a failure (the values follow the usual HRESULT form).
inline constexpr HRESULT AVIERR_OK = 0;
inline constexpr HRESULT AVIERR_UNSUPPORTED = HRESULT(0x80044065);
inline constexpr HRESULT AVIERR_BADFORMAT = HRESULT(0x80044066);
inline constexpr HRESULT AVIERR_MEMORY = HRESULT(0x80044067);
inline constexpr HRESULT AVIERR_INTERNAL = HRESULT(0x80044068);
inline constexpr HRESULT AVIERR_BADFLAGS = HRESULT(0x80044069);
inline constexpr HRESULT AVIERR_BADPARAM = HRESULT(0x8004406A);
inline constexpr HRESULT AVIERR_BADSIZE = HRESULT(0x8004406B);
inline constexpr HRESULT AVIERR_BADHANDLE = HRESULT(0x8004406C);
inline constexpr HRESULT AVIERR_FILEREAD = HRESULT(0x8004406D);
inline constexpr HRESULT AVIERR_FILEWRITE = HRESULT(0x8004406E);
inline constexpr HRESULT AVIERR_FILEOPEN = HRESULT(0x8004406F);
inline constexpr HRESULT AVIERR_COMPRESSOR = HRESULT(0x80044070);
inline constexpr HRESULT AVIERR_NOCOMPRESSOR = HRESULT(0x80044071);
inline constexpr HRESULT AVIERR_READONLY = HRESULT(0x80044072);
inline constexpr HRESULT AVIERR_NODATA = HRESULT(0x80044073);
inline constexpr HRESULT AVIERR_BUFFERTOOSMALL = HRESULT(0x80044074);
inline constexpr HRESULT AVIERR_CANTCOMPRESS = HRESULT(0x80044075);

struct AVIFILEINFOA {
    DWORD dwMaxBytesPerSec;
    DWORD dwFlags;
    DWORD dwCaps;
    DWORD dwStreams;
    DWORD dwSuggestedBufferSize;
    DWORD dwWidth;
    DWORD dwHeight;
    DWORD dwScale;
    DWORD dwRate;
    DWORD dwLength;  // frames of the first video stream
    DWORD dwEditCount;
    char szFileType[64];
};
static_assert(sizeof(AVIFILEINFOA) == 108, "AVIFILEINFOA is 108 bytes");

struct AVISTREAMINFOA {
    DWORD fccType;
    DWORD fccHandler;
    DWORD dwFlags;
    DWORD dwCaps;
    WORD wPriority;
    WORD wLanguage;
    DWORD dwScale;
    DWORD dwRate;
    DWORD dwStart;
    DWORD dwLength;
    DWORD dwInitialFrames;
    DWORD dwSuggestedBufferSize;
    DWORD dwQuality;
    DWORD dwSampleSize;
    RECT rcFrame;
    DWORD dwEditCount;
    DWORD dwFormatChangeCount;
    char szName[64];
};
static_assert(sizeof(AVISTREAMINFOA) == 140, "AVISTREAMINFOA is 140 bytes");

struct AVICOMPRESSOPTIONS {
    DWORD fccType;
    DWORD fccHandler;
    DWORD dwKeyFrameEvery;
    DWORD dwQuality;
    DWORD dwBytesPerSecond;
    DWORD dwFlags;
    LPVOID lpFormat;
    DWORD cbFormat;
    LPVOID lpParms;
    DWORD cbParms;
    DWORD dwInterleaveEvery;
};
using LPAVICOMPRESSOPTIONS = AVICOMPRESSOPTIONS*;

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
