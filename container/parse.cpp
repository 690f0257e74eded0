// The RIFF structure of an AVI: headers, stream lists, movi lists and the legacy index.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "container/index.h"
#include "container/layout.h"
#include "container/riffchunks.h"
#include "platform/win32/vfwdef.h"
#include "system/failure.h"

namespace avifile {
namespace {

// Chunk ids carry the stream number in two decimal digits.
constexpr std::size_t kMaxStreams = 100;
// DV type 1: the stream type, and in the header of a DV frame's first block the flag that says
// 625 lines (50 fields a second) rather than 525.
constexpr DWORD kFccIavs = MAKEFOURCC('i', 'a', 'v', 's');
constexpr std::size_t kDvHeaderBytes = 4;
constexpr std::uint8_t kDvDsf625Lines = 0x80;
constexpr int kDvHeight625 = 576;
constexpr int kDvHeight525 = 480;
// A stream name longer than this is cut; nothing reads it but AVIStreamInfo.
constexpr std::size_t kMaxNameLength = 63;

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
            const std::vector<std::uint8_t> name = chunk.body.Window(chunk.body.Begin(), kMaxNameLength).Bytes();
            pStream->strName.assign(name.begin(), std::find(name.begin(), name.end(), std::uint8_t(0)));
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
            pLayout->streams.emplace_back();
            ParseStreamList(chunk.Children(), &pLayout->streams.back());
        } else if (chunk.ListType() == kFccOdml) {
            ParseOdmlList(chunk.Children(), pLayout);
        }
    }
}

// What a file that is not an AVI is, told from its first bytes: most files given to the reader by
// mistake are another kind of video, a sound file or a picture.
struct Signature {
    std::uint64_t nAt;
    const char* pszBytes;
    std::size_t nLength;
    const char* pszShown;  // how the bytes are named to the user
    const char* pszKind;
};

constexpr Signature kSignatures[] = {
    {4, "ftyp", 4, "ftyp", "an MP4 file"},
    {0, "\x1A\x45\xDF\xA3", 4, "the bytes 1A 45 DF A3", "a Matroska or WebM file"},
    {0, "OggS", 4, "OggS", "an Ogg file"},
    {0, "FLV", 3, "FLV", "a Flash video (FLV) file"},
    {0, "\x30\x26\xB2\x75", 4, "the bytes 30 26 B2 75", "a Windows Media (ASF) file"},
    {0, "\x00\x00\x01\xBA", 4, "the bytes 00 00 01 BA", "an MPEG program stream"},
    {0, "ID3", 3, "ID3", "an MP3 file"},
    {0, "\x89PNG", 4, "the bytes 89 50 4E 47", "a PNG picture"},
    {0, "\xFF\xD8\xFF", 3, "the bytes FF D8 FF", "a JPEG picture"},
    {0, "GIF8", 4, "GIF8", "a GIF picture"},
    {8, "WAVE", 4, "RIFF WAVE", "a WAV sound file"},
    {8, "WEBP", 4, "RIFF WEBP", "a WebP picture"},
};

std::string StartText(FileSpan file)
{
    const std::uint64_t nLength = std::min<std::uint64_t>(file.Size(), 4);
    std::uint8_t p[4] = {0, 0, 0, 0};
    file.Copy(file.Begin(), p, std::size_t(nLength));
    bool bPrintable = true;
    for (std::uint64_t i = 0; i < nLength; ++i)
        bPrintable = bPrintable && p[i] >= 0x20 && p[i] <= 0x7E;
    if (bPrintable)
        return "'" + std::string(reinterpret_cast<const char*>(p), std::size_t(nLength)) + "'";
    std::string strText = "the bytes";
    for (std::uint64_t i = 0; i < nLength; ++i) {
        char szByte[4];
        std::snprintf(szByte, sizeof(szByte), " %02X", unsigned(p[i]));
        strText += szByte;
    }
    return strText;
}

std::string NotAviReason(FileSpan file)
{
    for (const Signature& sig : kSignatures) {
        std::uint8_t p[8];
        if (file.Copy(file.Begin() + sig.nAt, p, sig.nLength) && std::memcmp(p, sig.pszBytes, sig.nLength) == 0)
            return std::string("not an AVI file (it starts with ") + sig.pszShown + ", " + sig.pszKind + ")";
    }
    return "not an AVI file (it starts with " + StartText(file) + ")";
}

bool StartsAsRiff(FileSpan file)
{
    const std::size_t nLength = std::size_t(std::min<std::uint64_t>(file.Size(), 4));
    char sz[4];
    return nLength > 0 && file.Copy(file.Begin(), sz, nLength) && std::memcmp(sz, "RIFF", nLength) == 0;
}

// The reason for a file whose first RIFF is not a usable AVI.
std::string FirstRiffReason(FileSpan file, const RiffChunk& riff)
{
    constexpr std::uint64_t kRiffHeader = 12;
    if (StartsAsRiff(file) && file.Size() < kRiffHeader)
        return "the file ends inside its header";
    if (riff.nId != kFccRiff || riff.ListType() != kFccAvi) {
        std::string strReason = NotAviReason(file);
        if (riff.nId == kFccRiff && strReason.find(", ") == std::string::npos)
            strReason = "not an AVI file (it is a RIFF file of type " + FourccText(riff.ListType()) + ")";
        return strReason;
    }
    if (riff.body.Size() < riff.nDeclared)
        return "the file ends inside its header";
    return "the file has no header list (hdrl), so it cannot be read as an AVI file";
}

// The children of one RIFF (AVI or AVIX). Returns whether a header list was found.
bool ParseRiff(FileSpan children, bool bFirst, AviLayout* pLayout)
{
    bool bHeaders = false;
    ChunkWalker walker(children);
    RiffChunk chunk;
    while (walker.Next(&chunk)) {
        walker.ExtendUnsizedList(&chunk, kFccMovi);
        const DWORD nType = chunk.ListType();
        if (bFirst && !bHeaders && nType == kFccHdrl) {
            ParseHeaderList(chunk.Children(), pLayout);
            pLayout->bHeaderCut = chunk.body.Size() < chunk.nDeclared;
            bHeaders = true;
        } else if (nType == kFccMovi) {
            pLayout->moviLists.push_back(chunk.Children());
        } else if (bFirst && chunk.nId == kFccIdx1 && pLayout->oldIndex.Empty()) {
            pLayout->oldIndex = chunk.body;
        }
    }
    return bHeaders;
}

} // namespace

int StreamOfChunkId(DWORD nId)
{
    const char c0 = char(nId & 0xFF);
    const char c1 = char((nId >> 8) & 0xFF);
    if (c0 < '0' || c0 > '9' || c1 < '0' || c1 > '9')
        return -1;
    return (c0 - '0') * 10 + (c1 - '0');
}

namespace {

// A DV stream of type 1 ('iavs': whole DV frames, sound included, in one stream, as camcorder
// capture tools write it) is read as the video stream it holds. Its format record describes the
// DV stream, not a picture; the first frame's header says which of the two DV systems it is.
void ReadInterleavedDv(FileSpan file, AviStreamLayout* pStream)
{
    if (pStream->header.fccType != kFccIavs)
        return;
    auto itFirst = std::find_if(pStream->samples.begin(), pStream->samples.end(),
                                [](const AviSample& sample) { return sample.nSize >= kDvHeaderBytes; });
    std::uint8_t aHeader[kDvHeaderBytes] = {};
    if (itFirst == pStream->samples.end() || !file.Read(itFirst->nOffset, &aHeader))
        return;
    pStream->header.fccType = streamtypeVIDEO;
    pStream->nDvHeight = (aHeader[3] & kDvDsf625Lines) ? kDvHeight625 : kDvHeight525;
}

} // namespace

HRESULT ParseAvi(FileSpan file, AviLayout* pLayout)
{
    *pLayout = AviLayout{};
    ChunkWalker walker(file);
    RiffChunk riff;
    bool bFirst = true;
    while (walker.Next(&riff)) {
        walker.ExtendUnsizedList(&riff, bFirst ? kFccAvi : kFccAvix);
        const DWORD nType = riff.ListType();
        if (bFirst) {
            if (riff.nId != kFccRiff || nType != kFccAvi || !ParseRiff(riff.Children(), true, pLayout)) {
                SetFailure(FirstRiffReason(file, riff));
                return AVIERR_BADFORMAT;
            }
            bFirst = false;
        } else if (riff.nId == kFccRiff && nType == kFccAvix) {
            ParseRiff(riff.Children(), false, pLayout);
        }
    }
    if (bFirst) {
        SetFailure(StartsAsRiff(file) ? "the file ends inside its header" : NotAviReason(file));
        return AVIERR_BADFORMAT;
    }
    BuildSampleTables(file, pLayout);
    for (AviStreamLayout& stream : pLayout->streams)
        ReadInterleavedDv(file, &stream);
    return AVIERR_OK;
}

} // namespace avifile
