// The records a written AVI is made of, exactly as they lie in the file.
//
// Every field is little-endian; the structs are copied into the file as they are, so the build
// refuses a host of the other byte order and every size is checked here.
#pragma once

#include <bit>
#include <cstdint>

#include "platform/win32/windef.h"

static_assert(std::endian::native == std::endian::little, "the AVI records are written as they lie in memory");

namespace avifile::layout {

inline constexpr DWORD fccRIFF = MAKEFOURCC('R', 'I', 'F', 'F');
inline constexpr DWORD fccLIST = MAKEFOURCC('L', 'I', 'S', 'T');
inline constexpr DWORD fccJUNK = MAKEFOURCC('J', 'U', 'N', 'K');
inline constexpr DWORD fccAVI = MAKEFOURCC('A', 'V', 'I', ' ');
inline constexpr DWORD fccAVIX = MAKEFOURCC('A', 'V', 'I', 'X');
inline constexpr DWORD fcchdrl = MAKEFOURCC('h', 'd', 'r', 'l');
inline constexpr DWORD fccavih = MAKEFOURCC('a', 'v', 'i', 'h');
inline constexpr DWORD fccstrl = MAKEFOURCC('s', 't', 'r', 'l');
inline constexpr DWORD fccstrh = MAKEFOURCC('s', 't', 'r', 'h');
inline constexpr DWORD fccstrf = MAKEFOURCC('s', 't', 'r', 'f');
inline constexpr DWORD fccindx = MAKEFOURCC('i', 'n', 'd', 'x');
inline constexpr DWORD fccodml = MAKEFOURCC('o', 'd', 'm', 'l');
inline constexpr DWORD fccdmlh = MAKEFOURCC('d', 'm', 'l', 'h');
inline constexpr DWORD fccmovi = MAKEFOURCC('m', 'o', 'v', 'i');
inline constexpr DWORD fccidx1 = MAKEFOURCC('i', 'd', 'x', '1');
inline constexpr DWORD fccix00 = MAKEFOURCC('i', 'x', '0', '0');
// Stream 0, uncompressed DIB samples.
inline constexpr DWORD fcc00db = MAKEFOURCC('0', '0', 'd', 'b');

// avih flags.
inline constexpr DWORD AVIF_HASINDEX = 0x00000010;
inline constexpr DWORD AVIF_ISINTERLEAVED = 0x00000100;
inline constexpr DWORD AVIF_TRUSTCKTYPE = 0x00000800;

// OpenDML index kinds.
inline constexpr BYTE AVI_INDEX_OF_INDEXES = 0x00;
inline constexpr BYTE AVI_INDEX_OF_CHUNKS = 0x01;
// In a standard index entry's size: set for a sample that is not a key frame.
inline constexpr DWORD kStdIndexNotKeyFrame = 0x80000000;

// Size of a chunk header: its FOURCC and its 32-bit size.
inline constexpr std::uint64_t kChunkHeaderSize = 8;

// 'avih' body.
struct MainHeader {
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
static_assert(sizeof(MainHeader) == 56);

// 'strh' body. The frame rectangle is four 16-bit values on disk.
struct StreamHeader {
    DWORD fccType;
    DWORD fccHandler;
    DWORD dwFlags;
    WORD wPriority;
    WORD wLanguage;
    DWORD dwInitialFrames;
    DWORD dwScale;
    DWORD dwRate;
    DWORD dwStart;
    DWORD dwLength;  // frames of the whole stream
    DWORD dwSuggestedBufferSize;
    DWORD dwQuality;
    DWORD dwSampleSize;
    std::int16_t rcLeft;
    std::int16_t rcTop;
    std::int16_t rcRight;
    std::int16_t rcBottom;
};
static_assert(sizeof(StreamHeader) == 56);

// 'indx' body before its entries: the OpenDML super index, one entry per RIFF.
struct SuperIndexHeader {
    WORD wLongsPerEntry;  // 4
    BYTE bIndexSubType;
    BYTE bIndexType;  // AVI_INDEX_OF_INDEXES
    DWORD nEntriesInUse;
    DWORD dwChunkId;
    DWORD dwReserved[3];
};
static_assert(sizeof(SuperIndexHeader) == 24);

struct SuperIndexEntry {
    std::uint64_t qwOffset;  // file position of the ix00 chunk
    DWORD dwSize;            // its size, header included
    DWORD dwDuration;        // the frames it indexes
};
static_assert(sizeof(SuperIndexEntry) == 16);

// 'ix00' body before its entries: the standard index of one RIFF's samples. The base offset is
// kept in two halves so that the struct has no padding.
struct StdIndexHeader {
    WORD wLongsPerEntry;  // 2
    BYTE bIndexSubType;
    BYTE bIndexType;  // AVI_INDEX_OF_CHUNKS
    DWORD nEntriesInUse;
    DWORD dwChunkId;
    DWORD dwBaseOffsetLow;
    DWORD dwBaseOffsetHigh;
    DWORD dwReserved;
};
static_assert(sizeof(StdIndexHeader) == 24);

struct StdIndexEntry {
    DWORD dwOffset;  // of the sample's data, from the base offset
    DWORD dwSize;    // of the data; kStdIndexNotKeyFrame marks a delta frame
};
static_assert(sizeof(StdIndexEntry) == 8);

// 'idx1' entry.
struct OldIndexEntry {
    DWORD dwChunkId;
    DWORD dwFlags;
    DWORD dwOffset;  // of the chunk header, from the 'movi' FOURCC of the first RIFF
    DWORD dwSize;
};
static_assert(sizeof(OldIndexEntry) == 16);

// 'dmlh' body: the frames of the whole file, then reserved space.
struct ExtendedHeader {
    DWORD dwTotalFrames;
    DWORD dwReserved[61];
};
static_assert(sizeof(ExtendedHeader) == 248);

} // namespace avifile::layout
