// What the reading side knows of an AVI after parsing it: the headers as stored, and for every
// stream its format bytes and its table of samples.
//
// The on-disk records are declared here with their sizes checked; ParseAvi fills an AviLayout
// from a mapped file, checking every size and offset against the file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/avifile/filespan.h"
#include "platform/win32/windef.h"

namespace avifile {

#pragma pack(push, 1)
struct AviMainHeaderRecord {  // 'avih'
    DWORD dwMicroSecPerFrame;
    DWORD dwMaxBytesPerSec;
    DWORD dwPaddingGranularity;
    DWORD dwFlags;
    DWORD dwTotalFrames;
    DWORD dwInitialFrames;
    DWORD dwStreams;
    DWORD dwSuggestedBufferSize;
    DWORD dwWidth;
    DWORD dwHeight;
    DWORD dwReserved[4];
};

struct AviStreamHeaderRecord {  // 'strh'
    DWORD fccType;
    DWORD fccHandler;
    DWORD dwFlags;
    WORD wPriority;
    WORD wLanguage;
    DWORD dwInitialFrames;
    DWORD dwScale;
    DWORD dwRate;
    DWORD dwStart;
    DWORD dwLength;
    DWORD dwSuggestedBufferSize;
    DWORD dwQuality;
    DWORD dwSampleSize;
    std::int16_t rcFrame[4];  // left, top, right, bottom
};

struct AviOldIndexRecord {  // one entry of 'idx1'
    DWORD ckid;
    DWORD dwFlags;
    DWORD dwChunkOffset;
    DWORD dwChunkLength;
};

struct OdmlIndexHeader {  // the start of 'indx' and 'ix##'
    WORD wLongsPerEntry;
    BYTE bIndexSubType;
    BYTE bIndexType;
    DWORD nEntriesInUse;
    DWORD dwChunkId;
    std::uint64_t qwBaseOffset;  // standard index: base of the entry offsets; super index: reserved
    DWORD dwReserved;
};

struct OdmlSuperIndexEntry {
    std::uint64_t qwOffset;  // the 'ix##' chunk, from the start of the file
    DWORD dwSize;
    DWORD dwDuration;
};

struct OdmlStdIndexEntry {
    DWORD dwOffset;  // the sample's data, from qwBaseOffset
    DWORD dwSize;  // bit 31 set: not a key frame
};
#pragma pack(pop)

static_assert(sizeof(AviMainHeaderRecord) == 56);
static_assert(sizeof(AviStreamHeaderRecord) == 56);
static_assert(sizeof(AviOldIndexRecord) == 16);
static_assert(sizeof(OdmlIndexHeader) == 24);
static_assert(sizeof(OdmlSuperIndexEntry) == 16);
static_assert(sizeof(OdmlStdIndexEntry) == 8);

inline constexpr BYTE kOdmlIndexOfIndexes = 0x00;
inline constexpr BYTE kOdmlIndexOfChunks = 0x01;
inline constexpr DWORD kOdmlNotKeyFrame = 0x80000000u;

// One sample of a stream: where its data lies in the file (past the chunk header) and its size.
struct AviSample {
    std::uint64_t nOffset = 0;
    std::uint32_t nSize = 0;
    bool bKey = false;
};

struct AviStreamLayout {
    AviStreamHeaderRecord header{};
    FileSpan format;  // 'strf'
    FileSpan codecData;  // 'strd'
    FileSpan superIndex;  // 'indx', the body
    std::string strName;  // 'strn'
    std::vector<AviSample> samples;
};

struct AviLayout {
    AviMainHeaderRecord mainHeader{};
    bool bHasDmlh = false;
    DWORD nDmlTotalFrames = 0;
    std::vector<AviStreamLayout> streams;
    std::vector<FileSpan> moviLists;  // the children of every 'movi' list, first RIFF first
    FileSpan oldIndex;  // 'idx1' of the first RIFF, the body
};

// Parses the RIFF structure and builds every stream's sample table. AVIERR_OK, or AVIERR_BADFORMAT
// for a file that is not an AVI (or too broken to find its headers in).
HRESULT ParseAvi(FileSpan file, AviLayout* pLayout);

// The stream number of a movi chunk id ("01wb" is stream 1), or -1 when the id names none.
int StreamOfChunkId(DWORD nId);

} // namespace avifile
