// The records, flags and results of the AVI file services' calls (vfw.h), and their handles: the
// types of the Video for Windows interface, which the container and the codecs below the calls
// use as well.
#pragma once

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
