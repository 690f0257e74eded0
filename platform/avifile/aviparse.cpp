// The RIFF structure of an AVI: headers, stream lists, movi lists and the legacy index.
#include <algorithm>

#include "platform/avifile/aviindex.h"
#include "platform/avifile/avilayout.h"
#include "platform/avifile/riffchunks.h"
#include "platform/avifile/vfw.h"

namespace avifile {
namespace {

// Chunk ids carry the stream number in two decimal digits.
constexpr std::size_t kMaxStreams = 100;
// A stream name longer than this is cut; nothing reads it but AVIStreamInfo.
constexpr std::size_t kMaxNameLength = 63;

// Fills one stream from the children of its 'strl' list. The chunks may come in any order and
// unknown ones are skipped; when an id is repeated, the later chunk replaces the earlier. Apart
// from the header and the name, only spans are kept here, not copies of the bytes.
void ParseStreamList(FileSpan children, AviStreamLayout* pStream)
{
    ChunkWalker walker(children);
    RiffChunk chunk;
    while (walker.Next(&chunk)) {
        switch (chunk.nId) {
        case kFccStrh: chunk.body.ReadShort(chunk.body.Begin(), &pStream->header); break;
        case kFccStrf: pStream->format = chunk.body; break;
        case kFccStrd: pStream->codecData = chunk.body; break;
        case kFccIndx: pStream->superIndex = chunk.body; break;
        case kFccStrn: {
            FileSpan name = chunk.body.Window(chunk.body.Begin(), kMaxNameLength);
            const char* p = reinterpret_cast<const char*>(name.Data());
            // The search ends at the window's end if no zero byte turns up, so a name stored
            // without a terminator is taken whole, up to the limit.
            pStream->strName.assign(p, std::find(p, p + name.Size(), '\0'));
            break;
        }
        default: break;
        }
    }
}

void ParseOdmlList(FileSpan children, AviLayout* pLayout)
{
    ChunkWalker walker(children);
    RiffChunk chunk;
    while (walker.Next(&chunk)) {
        // The flag is set only when the total could be read, so a 'dmlh' too short for it counts
        // as absent.
        if (chunk.nId == kFccDmlh && chunk.body.Read(chunk.body.Begin(), &pLayout->nDmlTotalFrames))
            pLayout->bHasDmlh = true;
    }
}

void ParseHeaderList(FileSpan children, AviLayout* pLayout)
{
    ChunkWalker walker(children);
    RiffChunk chunk;
    while (walker.Next(&chunk)) {
        if (chunk.nId == kFccAvih) {
            chunk.body.ReadShort(chunk.body.Begin(), &pLayout->mainHeader);
        } else if (chunk.ListType() == kFccStrl && pLayout->streams.size() < kMaxStreams) {
            // A stream's number is its place in this vector, which is what the two digits of a
            // chunk id refer to; lists past the hundredth are ignored because no id could name
            // them. The pointer to back() stays valid as ParseStreamList adds no streams.
            pLayout->streams.emplace_back();
            ParseStreamList(chunk.Children(), &pLayout->streams.back());
        } else if (chunk.ListType() == kFccOdml) {
            ParseOdmlList(chunk.Children(), pLayout);
        }
    }
}

// The children of one RIFF (AVI or AVIX). Returns whether a header list was found.
bool ParseRiff(FileSpan children, bool bFirst, AviLayout* pLayout)
{
    bool bHeaders = false;
    ChunkWalker walker(children);
    RiffChunk chunk;
    while (walker.Next(&chunk)) {
        // This has to come before the type and children are used, since it may change the chunk's
        // extent.
        walker.ExtendUnsizedList(&chunk, kFccMovi);
        const DWORD nType = chunk.ListType();
        // Only the first header list of the first RIFF counts; a second one would append its
        // streams again and shift the numbering.
        if (bFirst && !bHeaders && nType == kFccHdrl) {
            ParseHeaderList(chunk.Children(), pLayout);
            bHeaders = true;
        } else if (nType == kFccMovi) {
            // Movi lists are gathered from every RIFF, in file order, whereas the headers and
            // 'idx1' come from the first alone.
            pLayout->moviLists.push_back(chunk.Children());
        } else if (bFirst && chunk.nId == kFccIdx1 && pLayout->oldIndex.Empty()) {
            pLayout->oldIndex = chunk.body;
        }
    }
    // For an AVIX RIFF this stays false, and ParseAvi ignores it there.
    return bHeaders;
}

} // namespace

int StreamOfChunkId(DWORD nId)
{
    // The id is read little-endian, so its first character is the lowest byte: "12dc" gives c0 '1'
    // and c1 '2', hence 12, while "ix00" fails on the 'i' and gives -1.
    const char c0 = char(nId & 0xFF);
    const char c1 = char((nId >> 8) & 0xFF);
    if (c0 < '0' || c0 > '9' || c1 < '0' || c1 > '9')
        return -1;
    return (c0 - '0') * 10 + (c1 - '0');
}

HRESULT ParseAvi(FileSpan file, AviLayout* pLayout)
{
    *pLayout = AviLayout{};
    ChunkWalker walker(file);
    RiffChunk riff;
    bool bFirst = true;
    while (walker.Next(&riff)) {
        walker.ExtendUnsizedList(&riff, bFirst ? kFccAvi : kFccAvix);
        const DWORD nType = riff.ListType();
        // The file must open with a RIFF of type AVI that has a header list. After it, any
        // top-level chunk other than a RIFF of type AVIX is passed over without failing the parse.
        if (bFirst) {
            if (riff.nId != kFccRiff || nType != kFccAvi)
                return AVIERR_BADFORMAT;
            if (!ParseRiff(riff.Children(), true, pLayout))
                return AVIERR_BADFORMAT;
            bFirst = false;
        } else if (riff.nId == kFccRiff && nType == kFccAvix) {
            ParseRiff(riff.Children(), false, pLayout);
        }
    }
    // Still set only when the walker gave no chunk at all, as for an empty file.
    if (bFirst)
        return AVIERR_BADFORMAT;
    // Left until the whole file has been walked, because the streams, the movi lists and the old
    // index must all be in the layout by then.
    BuildSampleTables(file, pLayout);
    return AVIERR_OK;
}

} // namespace avifile
