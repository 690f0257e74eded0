// What the reading side knows of an AVI after parsing it: the headers as stored, and for every
// stream its format bytes and its table of samples.
//
// ParseAvi fills an AviLayout from the file being read, checking every size and offset against it;
// the records it reads are those of avirecords.h.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "container/records.h"
#include "files/filespan.h"
#include "platform/win32/windef.h"

namespace avifile {

// One sample of a stream: where its data lies in the file (past the chunk header) and its size.
struct AviSample {
    std::uint64_t nOffset = 0;
    std::uint32_t nSize = 0;
    bool bKey = false;
};

// A '##pc' chunk: new colours for a palettised stream from sample nBeforeSample on.
struct AviPaletteChange {
    std::uint64_t nOffset = 0;  // the chunk's body
    std::uint32_t nSize = 0;
    std::uint32_t nBeforeSample = 0;
};

struct AviStreamLayout {
    AviStreamHeader header{};
    FileSpan format;  // 'strf'
    FileSpan codecData;  // 'strd'
    FileSpan superIndex;  // 'indx', the body
    std::string strName;  // 'strn'
    std::vector<AviSample> samples;
    std::vector<AviPaletteChange> paletteChanges;  // in file order (from idx1 or a scan)
    // A DV stream of type 1, read as its video: the frames' height (their width is 720); 0 for
    // every other stream.
    int nDvHeight = 0;
};

struct AviLayout {
    AviMainHeader mainHeader{};
    bool bHasDmlh = false;
    bool bHeaderCut = false;  // the header list runs past the end of the file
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
