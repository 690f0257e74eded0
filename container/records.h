// The records an AVI file is made of, exactly as they lie in the file: the chunk ids and the
// header and index records, the same for the reading and the writing side.
//
// Every field is little-endian. The reader copies records out of the file it reads and the writer
// copies them into the file as they are, so the build refuses a host of the other byte order, and
// every record's size is checked here.
#pragma once

#include <bit>
#include <cstdint>

#include "platform/win32/windef.h"

static_assert(std::endian::native == std::endian::little, "AVI records are read and written as they lie in memory");

namespace avifile {

inline constexpr DWORD kFccRiff = MAKEFOURCC('R', 'I', 'F', 'F');
inline constexpr DWORD kFccList = MAKEFOURCC('L', 'I', 'S', 'T');
inline constexpr DWORD kFccJunk = MAKEFOURCC('J', 'U', 'N', 'K');
inline constexpr DWORD kFccAvi = MAKEFOURCC('A', 'V', 'I', ' ');
inline constexpr DWORD kFccAvix = MAKEFOURCC('A', 'V', 'I', 'X');
inline constexpr DWORD kFccHdrl = MAKEFOURCC('h', 'd', 'r', 'l');
inline constexpr DWORD kFccAvih = MAKEFOURCC('a', 'v', 'i', 'h');
inline constexpr DWORD kFccStrl = MAKEFOURCC('s', 't', 'r', 'l');
inline constexpr DWORD kFccStrh = MAKEFOURCC('s', 't', 'r', 'h');
inline constexpr DWORD kFccStrf = MAKEFOURCC('s', 't', 'r', 'f');
inline constexpr DWORD kFccStrd = MAKEFOURCC('s', 't', 'r', 'd');
inline constexpr DWORD kFccStrn = MAKEFOURCC('s', 't', 'r', 'n');
inline constexpr DWORD kFccIndx = MAKEFOURCC('i', 'n', 'd', 'x');
inline constexpr DWORD kFccOdml = MAKEFOURCC('o', 'd', 'm', 'l');
inline constexpr DWORD kFccDmlh = MAKEFOURCC('d', 'm', 'l', 'h');
inline constexpr DWORD kFccMovi = MAKEFOURCC('m', 'o', 'v', 'i');
inline constexpr DWORD kFccRec = MAKEFOURCC('r', 'e', 'c', ' ');
inline constexpr DWORD kFccIdx1 = MAKEFOURCC('i', 'd', 'x', '1');
inline constexpr DWORD kFccIx00 = MAKEFOURCC('i', 'x', '0', '0');
// Stream 0, uncompressed DIB samples.
inline constexpr DWORD kFcc00db = MAKEFOURCC('0', '0', 'd', 'b');
inline constexpr DWORD kFcc00dc = MAKEFOURCC('0', '0', 'd', 'c');

// A chunk header: its id and its 32-bit size.
inline constexpr std::uint64_t kChunkHeaderSize = 8;

// 'avih' flags.
inline constexpr DWORD AVIF_HASINDEX = 0x00000010;
inline constexpr DWORD AVIF_ISINTERLEAVED = 0x00000100;
inline constexpr DWORD AVIF_TRUSTCKTYPE = 0x00000800;

// OpenDML index kinds (OdmlIndexHeader::bIndexType).
inline constexpr BYTE kOdmlIndexOfIndexes = 0x00;
inline constexpr BYTE kOdmlIndexOfChunks = 0x01;
// In a standard index entry's size: set for a sample that is not a key frame.
inline constexpr DWORD kOdmlNotKeyFrame = 0x80000000u;

// 'avih' body.
struct AviMainHeader {
    DWORD dwMicroSecPerFrame;
    DWORD dwMaxBytesPerSec;
    DWORD dwPaddingGranularity;
    DWORD dwFlags;
    DWORD dwTotalFrames;  // frames of the first RIFF
    DWORD dwInitialFrames;
    DWORD dwStreams;
    DWORD dwSuggestedBufferSize;
    DWORD dwWidth;
    DWORD dwHeight;
    DWORD dwReserved[4];
};
static_assert(sizeof(AviMainHeader) == 56);

// 'strh' body. The frame rectangle is four 16-bit values on disk.
struct AviStreamHeader {
    DWORD fccType;
    DWORD fccHandler;
    DWORD dwFlags;
    WORD wPriority;
    WORD wLanguage;
    DWORD dwInitialFrames;
    DWORD dwScale;
    DWORD dwRate;
    DWORD dwStart;
    DWORD dwLength;  // samples of the whole stream
    DWORD dwSuggestedBufferSize;
    DWORD dwQuality;
    DWORD dwSampleSize;
    std::int16_t rcLeft;
    std::int16_t rcTop;
    std::int16_t rcRight;
    std::int16_t rcBottom;
};
static_assert(sizeof(AviStreamHeader) == 56);

// The fields a stream header shares with the AVISTREAMINFOA of the file services, copied either
// way: header to info when a file is read, info to header when one is written. The length, the
// buffer size, the sample size and the frame rectangle each side works out for itself.
template <class To, class From>
void CopySharedStreamFields(To& to, const From& from)
{
    to.fccType = from.fccType;
    to.fccHandler = from.fccHandler;
    to.dwFlags = from.dwFlags;
    to.wPriority = from.wPriority;
    to.wLanguage = from.wLanguage;
    to.dwInitialFrames = from.dwInitialFrames;
    to.dwScale = from.dwScale;
    to.dwRate = from.dwRate;
    to.dwStart = from.dwStart;
    to.dwQuality = from.dwQuality;
}

// One 'idx1' entry.
struct AviOldIndexEntry {
    DWORD dwChunkId;
    DWORD dwFlags;
    DWORD dwOffset;  // of the chunk header, from the 'movi' id of the first RIFF (or from the file's start)
    DWORD dwSize;  // of the chunk's data
};
static_assert(sizeof(AviOldIndexEntry) == 16);

// The start of an OpenDML index, 'indx' (a super index, its entries OdmlSuperIndexEntry) or
// 'ix##' (a standard index of one RIFF's samples, its entries OdmlStdIndexEntry). A standard
// index's base offset is kept in two halves so that the record has no padding; in a super index
// those fields are reserved.
struct OdmlIndexHeader {
    WORD wLongsPerEntry;  // 4 in a super index, 2 in a standard one
    BYTE bIndexSubType;
    BYTE bIndexType;
    DWORD nEntriesInUse;
    DWORD dwChunkId;  // of the samples indexed
    DWORD dwBaseOffsetLow;
    DWORD dwBaseOffsetHigh;
    DWORD dwReserved;

    std::uint64_t BaseOffset() const { return std::uint64_t(dwBaseOffsetHigh) << 32 | dwBaseOffsetLow; }
};
static_assert(sizeof(OdmlIndexHeader) == 24);

struct OdmlSuperIndexEntry {
    std::uint64_t qwOffset;  // of the 'ix##' chunk, from the start of the file
    DWORD dwSize;  // of that chunk, header included
    DWORD dwDuration;  // the samples it indexes
};
static_assert(sizeof(OdmlSuperIndexEntry) == 16);

struct OdmlStdIndexEntry {
    DWORD dwOffset;  // of the sample's data, from the base offset
    DWORD dwSize;  // of the data; kOdmlNotKeyFrame marks a delta frame
};
static_assert(sizeof(OdmlStdIndexEntry) == 8);

// 'dmlh' body: the frames of the whole file, then reserved space.
struct OdmlExtendedHeader {
    DWORD dwTotalFrames;
    DWORD dwReserved[61];
};
static_assert(sizeof(OdmlExtendedHeader) == 248);

} // namespace avifile
