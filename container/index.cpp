// Sample tables from the OpenDML indexes, the legacy idx1 index, or a scan of the movi lists.
#include "container/index.h"

#include <algorithm>
#include <unordered_set>

#include "container/riffchunks.h"
#include "platform/win32/vfwdef.h"

namespace avifile {
namespace {

// A super index may point at further super indexes; real files use one level.
constexpr int kMaxOdmlDepth = 4;
// 'rec ' lists nest one level in real files; a little slack for odd writers.
constexpr int kMaxRecDepth = 4;
// Frame positions are 32-bit signed (LONG); a stream holds no more samples than they can name.
constexpr std::size_t kMaxSamplesPerStream = 0x7FFFFFFF;
// How many idx1 entries are tried when deciding what their offsets are relative to.
constexpr std::size_t kOffsetProbeEntries = 16;

// "##pc" chunks change the palette; they are not samples.
bool IsPaletteChange(DWORD nId) { return ((nId >> 16) & 0xFF) == 'p' && (nId >> 24) == 'c'; }

// Notes a palette change of a wanted stream, placed before the stream's next sample. A file can
// hold no more changes than it holds 8-byte chunks, so the list is bounded by the file's size.
void NotePaletteChange(AviLayout* pLayout, DWORD nId, std::uint64_t nOffset, std::uint32_t nSize,
                       const std::vector<bool>& bWanted)
{
    const int nStream = StreamOfChunkId(nId);
    if (!IsPaletteChange(nId) || nStream < 0 || std::size_t(nStream) >= pLayout->streams.size() ||
        !bWanted[std::size_t(nStream)])
        return;
    AviStreamLayout& stream = pLayout->streams[std::size_t(nStream)];
    if (stream.samples.size() < kMaxSamplesPerStream)
        stream.paletteChanges.push_back(AviPaletteChange{nOffset, nSize, std::uint32_t(stream.samples.size())});
}

int SampleStreamOf(DWORD nId, std::size_t nStreams)
{
    int nStream = StreamOfChunkId(nId);
    if (nStream < 0 || std::size_t(nStream) >= nStreams || IsPaletteChange(nId))
        return -1;
    return nStream;
}

// Reads OpenDML indexes of one file. Every entry read costs one unit of a budget of one entry per
// 8 bytes of file, and every index chunk is read once, so that indexes pointing at each other or
// at overlapping windows cannot make the tables grow beyond what the file could hold.
class OdmlReader {
public:
    explicit OdmlReader(FileSpan file) : m_file(file), m_nBudget(file.Size() / sizeof(OdmlStdIndexEntry)) {}

    // Reads the index whose body is given into *pSamples; false when it is unusable.
    bool Read(FileSpan body, std::vector<AviSample>* pSamples, int nDepth)
    {
        if (nDepth == 0)
            m_bLost = false;
        OdmlIndexHeader header;
        if (!body.Read(body.Begin(), &header) || header.wLongsPerEntry == 0)
            return false;
        const std::uint64_t nEntrySize = 4ull * header.wLongsPerEntry;
        const std::uint64_t nFirst = body.Begin() + sizeof(header);
        std::uint64_t nEntries = (body.End() - std::min(body.End(), nFirst)) / nEntrySize;
        nEntries = std::min<std::uint64_t>(nEntries, header.nEntriesInUse);
        if (header.bIndexType == kOdmlIndexOfChunks && header.wLongsPerEntry >= 2)
            return ReadChunks(body, header, nFirst, nEntrySize, nEntries, pSamples);
        if (header.bIndexType == kOdmlIndexOfIndexes && header.wLongsPerEntry >= 4 && nDepth < kMaxOdmlDepth)
            return ReadIndexes(body, nFirst, nEntrySize, nEntries, pSamples, nDepth);
        return false;
    }

    // Whether the last index read named standard indexes that the file no longer holds whole (a
    // file cut short inside a later RIFF, whose index would have followed its frames).
    bool LostIndexes() const { return m_bLost; }

private:
    bool Spend()
    {
        if (m_nBudget == 0)
            return false;
        --m_nBudget;
        return true;
    }

    bool ReadIndexes(FileSpan body, std::uint64_t nFirst, std::uint64_t nEntrySize, std::uint64_t nEntries,
                     std::vector<AviSample>* pSamples, int nDepth)
    {
        bool bAny = false;
        for (std::uint64_t i = 0; i < nEntries && Spend(); ++i) {
            OdmlSuperIndexEntry entry;
            body.Read(nFirst + i * nEntrySize, &entry);
            if (!m_file.Contains(entry.qwOffset, kChunkHeaderSize)) {
                m_bLost = m_bLost || entry.qwOffset >= m_file.End();
                continue;
            }
            if (!m_visited.insert(entry.qwOffset).second)
                continue;
            FileSpan child = m_file.Window(entry.qwOffset + kChunkHeaderSize, m_file.U32(entry.qwOffset + 4));
            bAny |= Read(child, pSamples, nDepth + 1);
        }
        return bAny;
    }

    bool ReadChunks(FileSpan body, const OdmlIndexHeader& header, std::uint64_t nFirst, std::uint64_t nEntrySize,
                    std::uint64_t nEntries, std::vector<AviSample>* pSamples)
    {
        if (header.BaseOffset() > m_file.End())
            return false;
        // An index cut by the end of the file still names what it holds; the rest is looked for.
        if (nEntries < header.nEntriesInUse && body.End() == m_file.End())
            m_bLost = true;
        for (std::uint64_t i = 0; i < nEntries && Spend(); ++i) {
            OdmlStdIndexEntry entry;
            body.Read(nFirst + i * nEntrySize, &entry);
            AviSample sample;
            sample.nOffset = header.BaseOffset() + entry.dwOffset;
            sample.nSize = entry.dwSize & ~kOdmlNotKeyFrame;
            sample.bKey = (entry.dwSize & kOdmlNotKeyFrame) == 0;
            // A sample outside the file ends the stream there: the file was cut short.
            if (!m_file.Contains(sample.nOffset, sample.nSize))
                return true;
            pSamples->push_back(sample);
        }
        return true;
    }

    FileSpan m_file;
    std::uint64_t m_nBudget;
    std::unordered_set<std::uint64_t> m_visited;
    bool m_bLost = false;
};

// idx1 offsets point at chunk headers, relative to the 'movi' id in most files and to the start of
// the file in some. The base is the one under which the ids of the first entries are found.
bool FindOldIndexBase(FileSpan file, const AviLayout& layout, std::uint64_t* pBase)
{
    const FileSpan index = layout.oldIndex;
    const std::uint64_t nEntries = index.Size() / sizeof(AviOldIndexEntry);
    const std::uint64_t aBases[] = {layout.moviLists.front().Begin() - 4, 0};
    for (std::uint64_t nBase : aBases) {
        std::size_t nProbed = 0;
        std::size_t nMatched = 0;
        for (std::uint64_t i = 0; i < nEntries && nProbed < kOffsetProbeEntries; ++i) {
            AviOldIndexEntry entry;
            index.Read(index.Begin() + i * sizeof(entry), &entry);
            if ((entry.dwFlags & AVIIF_LIST) || SampleStreamOf(entry.dwChunkId, layout.streams.size()) < 0)
                continue;
            ++nProbed;
            DWORD nId = 0;
            if (file.Read(nBase + entry.dwOffset, &nId) && nId == entry.dwChunkId)
                ++nMatched;
        }
        if (nProbed > 0 && nMatched == nProbed) {
            *pBase = nBase;
            return true;
        }
    }
    return false;
}

// Fills the streams marked in bWanted from idx1; false when the index cannot be placed.
bool ReadOldIndex(FileSpan file, AviLayout* pLayout, const std::vector<bool>& bWanted)
{
    std::uint64_t nBase = 0;
    if (pLayout->oldIndex.Empty() || pLayout->moviLists.empty() || !FindOldIndexBase(file, *pLayout, &nBase))
        return false;
    const FileSpan index = pLayout->oldIndex;
    const std::uint64_t nEntries = index.Size() / sizeof(AviOldIndexEntry);
    for (std::uint64_t i = 0; i < nEntries; ++i) {
        AviOldIndexEntry entry;
        index.Read(index.Begin() + i * sizeof(entry), &entry);
        const int nStream = SampleStreamOf(entry.dwChunkId, pLayout->streams.size());
        if (!(entry.dwFlags & AVIIF_LIST) && nStream < 0 &&
            file.Contains(nBase + entry.dwOffset + kChunkHeaderSize, entry.dwSize))
            NotePaletteChange(pLayout, entry.dwChunkId, nBase + entry.dwOffset + kChunkHeaderSize, entry.dwSize,
                              bWanted);
        if ((entry.dwFlags & AVIIF_LIST) || nStream < 0 || !bWanted[std::size_t(nStream)])
            continue;
        AviSample sample;
        sample.nOffset = nBase + entry.dwOffset + kChunkHeaderSize;
        sample.nSize = entry.dwSize;
        sample.bKey = (entry.dwFlags & AVIIF_KEYFRAME) != 0;
        if (file.Contains(sample.nOffset, sample.nSize))
            pLayout->streams[std::size_t(nStream)].samples.push_back(sample);
    }
    return true;
}

// Whether a chunk that may stand in a movi list starts at nPos: a stream's sample or palette
// change, a list, filler, or an index.
bool IsMoviChunkAt(FileSpan children, std::uint64_t nPos, std::size_t nStreams)
{
    if (!children.Contains(nPos, kChunkHeaderSize))
        return false;
    const DWORD nId = children.U32(nPos);
    if (nId == kFccList || nId == kFccJunk || nId == kFccIdx1 || nId == kFccRiff)
        return true;
    const int nStream = StreamOfChunkId(nId);
    if (nStream >= 0 && std::size_t(nStream) < nStreams)
        return true;
    // 'ix##': an OpenDML standard index inside the list.
    return (nId & 0xFFFF) == ('i' | ('x' << 8)) && StreamOfChunkId(nId >> 16) >= 0;
}

// Some writers leave out the pad byte after an odd-sized chunk. Where the padded position holds no
// chunk and the unpadded one does, the walk goes on from the unpadded one.
void SkipMissingPad(FileSpan children, const RiffChunk& chunk, std::size_t nStreams, ChunkWalker* pWalker)
{
    if ((chunk.nDeclared & 1u) == 0)
        return;
    const std::uint64_t nPadded = pWalker->Position();
    if (!IsMoviChunkAt(children, nPadded, nStreams) && IsMoviChunkAt(children, nPadded - 1, nStreams))
        pWalker->SetPosition(nPadded - 1);
}

// Without an index every sample chunk of the movi lists is taken in file order. Key frames are not
// known; the decoder treats the first frame as the only sure one.
void ScanList(FileSpan children, AviLayout* pLayout, const std::vector<bool>& bWanted, int nDepth)
{
    ChunkWalker walker(children);
    RiffChunk chunk;
    while (walker.Next(&chunk)) {
        SkipMissingPad(children, chunk, pLayout->streams.size(), &walker);
        if (chunk.ListType() == kFccRec && nDepth < kMaxRecDepth) {
            ScanList(chunk.Children(), pLayout, bWanted, nDepth + 1);
            continue;
        }
        const int nStream = SampleStreamOf(chunk.nId, pLayout->streams.size());
        if (nStream < 0 && chunk.body.Size() == chunk.nDeclared)
            NotePaletteChange(pLayout, chunk.nId, chunk.body.Begin(), chunk.nDeclared, bWanted);
        if (nStream < 0 || !bWanted[std::size_t(nStream)])
            continue;
        if (chunk.body.Size() < chunk.nDeclared)
            return;  // cut short: the last chunk is incomplete
        AviSample sample;
        sample.nOffset = chunk.body.Begin();
        sample.nSize = chunk.nDeclared;
        pLayout->streams[std::size_t(nStream)].samples.push_back(sample);
    }
}

// Stream nStream's OpenDML index lost the indexes of some RIFFs: the movi lists that hold none of
// its indexed samples are scanned for its chunks, as in a file without an index, and the samples
// found there join the table in file order.
void ScanUnindexedLists(AviLayout* pLayout, std::size_t nStream)
{
    std::vector<AviSample>& samples = pLayout->streams[nStream].samples;
    std::vector<bool> bWanted(pLayout->streams.size(), false);
    bWanted[nStream] = true;
    std::vector<std::uint64_t> offsets;
    offsets.reserve(samples.size());
    for (const AviSample& sample : samples)
        offsets.push_back(sample.nOffset);
    std::sort(offsets.begin(), offsets.end());
    const std::size_t nIndexed = samples.size();
    for (const FileSpan& movi : pLayout->moviLists) {
        auto it = std::lower_bound(offsets.begin(), offsets.end(), movi.Begin());
        if (it == offsets.end() || *it >= movi.End())
            ScanList(movi, pLayout, bWanted, 0);
    }
    // The scan noted palette changes among samples that are sorted anew; they are read again.
    pLayout->streams[nStream].paletteChanges.clear();
    if (samples.size() > nIndexed) {
        std::stable_sort(samples.begin(), samples.end(),
                         [](const AviSample& a, const AviSample& b) { return a.nOffset < b.nOffset; });
    }
}

// The palette changes of a stream read through its OpenDML index, which names samples only: the
// movi lists are walked for the stream's '##pc' chunks, each placed before the first sample that
// follows it in the file. Only palettised streams (8 bits or fewer) have them.
void ScanPaletteChanges(FileSpan children, AviLayout* pLayout, std::size_t nStream,
                        const std::vector<std::uint64_t>& sampleOffsets, int nDepth)
{
    ChunkWalker walker(children);
    RiffChunk chunk;
    AviStreamLayout& stream = pLayout->streams[nStream];
    while (walker.Next(&chunk)) {
        SkipMissingPad(children, chunk, pLayout->streams.size(), &walker);
        if (chunk.ListType() == kFccRec && nDepth < kMaxRecDepth) {
            ScanPaletteChanges(chunk.Children(), pLayout, nStream, sampleOffsets, nDepth + 1);
            continue;
        }
        if (!IsPaletteChange(chunk.nId) || StreamOfChunkId(chunk.nId) != int(nStream) ||
            chunk.body.Size() < chunk.nDeclared)
            continue;
        const auto nBefore = std::lower_bound(sampleOffsets.begin(), sampleOffsets.end(), chunk.body.Begin()) -
                             sampleOffsets.begin();
        stream.paletteChanges.push_back(
            AviPaletteChange{chunk.body.Begin(), chunk.nDeclared, std::uint32_t(nBefore)});
    }
}

void ReadIndexedPaletteChanges(AviLayout* pLayout, std::size_t nStream)
{
    AviStreamLayout& stream = pLayout->streams[nStream];
    BITMAPINFOHEADER bih{};
    if (stream.header.fccType != streamtypeVIDEO || !stream.format.Read(stream.format.Begin(), &bih) ||
        bih.biBitCount > 8)
        return;
    std::vector<std::uint64_t> offsets;
    offsets.reserve(stream.samples.size());
    for (const AviSample& sample : stream.samples)
        offsets.push_back(sample.nOffset);
    if (!std::is_sorted(offsets.begin(), offsets.end()))
        return;  // samples out of file order: where a change falls among them is not known
    for (const FileSpan& movi : pLayout->moviLists)
        ScanPaletteChanges(movi, pLayout, nStream, offsets, 0);
}

void FillSampleTables(FileSpan file, AviLayout* pLayout)
{
    const std::size_t nStreams = pLayout->streams.size();
    std::vector<bool> bWanted(nStreams, false);
    bool bAnyWanted = false;
    OdmlReader odml(file);
    for (std::size_t i = 0; i < nStreams; ++i) {
        AviStreamLayout& stream = pLayout->streams[i];
        if (!stream.superIndex.Empty() && odml.Read(stream.superIndex, &stream.samples, 0)) {
            if (odml.LostIndexes())
                ScanUnindexedLists(pLayout, i);
            ReadIndexedPaletteChanges(pLayout, i);
            continue;
        }
        stream.samples.clear();
        stream.paletteChanges.clear();
        bWanted[i] = true;
        bAnyWanted = true;
    }
    if (!bAnyWanted)
        return;
    // idx1 describes the first RIFF only; with continuations it would lose the rest.
    if (pLayout->moviLists.size() == 1 && ReadOldIndex(file, pLayout, bWanted))
        return;
    for (const FileSpan& movi : pLayout->moviLists)
        ScanList(movi, pLayout, bWanted, 0);
}

} // namespace

void BuildSampleTables(FileSpan file, AviLayout* pLayout)
{
    FillSampleTables(file, pLayout);
    for (AviStreamLayout& stream : pLayout->streams) {
        if (stream.samples.size() > kMaxSamplesPerStream)
            stream.samples.resize(kMaxSamplesPerStream);
    }
}

} // namespace avifile
