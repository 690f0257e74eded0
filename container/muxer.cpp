/*
 * Writes a one-stream video AVI front to back, then rewrites its header in place. Calls must come
 * in order: stream info, format, samples, finish; the first sample, or the finish of a file
 * without samples, writes the header and so fixes the format. Samples go into the current movi
 * list and are noted in m_entries, from which the indexes are written when their RIFF closes. An
 * empty m_superIndex means a plain AVI; its first entry turns the file into an OpenDML one. The
 * final header takes its counts and super index from this shared state.
 */
#include "container/muxer.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace avifile {
namespace {

constexpr std::uint64_t kOldIndexEntrySize = sizeof(AviOldIndexEntry);
constexpr std::uint64_t kStdIndexEntrySize = sizeof(OdmlStdIndexEntry);
constexpr std::uint64_t kStdIndexSize0 = kChunkHeaderSize + sizeof(OdmlIndexHeader);
constexpr DWORD kMicrosecondsPerSecond = 1000000;

// Bytes of one row of a DIB, padded to 32 bits.
std::uint64_t LineWidth(const BITMAPINFOHEADER& bih)
{
    // A 24-bit row 5 pixels wide has 120 bits; (120 + 31) / 32 gives 4 DWORDs, so 16 bytes.
    return (std::uint64_t(bih.biBitCount) * std::uint64_t(bih.biWidth) + 31) / 32 * 4;
}

// Colour-table entries a format must carry.
std::uint64_t TableColors(const BITMAPINFOHEADER& bih)
{
    // A stated count wins at every depth; zero means the full table up to 8 bits (256 entries at 8
    // bits) and no table above that.
    if (bih.biClrUsed != 0)
        return bih.biClrUsed;
    return bih.biBitCount <= 8 ? std::uint64_t(1) << bih.biBitCount : 0;
}

bool IsDibBitCount(WORD nBitCount)
{
    switch (nBitCount) {
    case 1:
    case 4:
    case 8:
    case 16:
    case 24:
    case 32: return true;
    default: return false;
    }
}

// The rectangle in strh has 16-bit fields, so a coordinate of 40000 is stored as 32767 instead of
// wrapping to a negative number.
std::int16_t RectCoord(LONG n) { return std::int16_t(std::clamp<LONG>(n, INT16_MIN, INT16_MAX)); }

DWORD SaturatedDword(std::uint64_t n) { return DWORD(std::min<std::uint64_t>(n, UINT32_MAX)); }
} // namespace

HRESULT AviMuxer::SetStreamInfo(const AVISTREAMINFOA& info)
{
    // The stream can be set only once, since the file holds just one.
    if (m_bHasStream)
        return AVIERR_UNSUPPORTED;
    if (info.fccType != streamtypeVIDEO)
        return AVIERR_UNSUPPORTED;
    // Both values serve as divisors later: the rate for the frame duration, the scale for the
    // bytes per second.
    if (info.dwRate == 0 || info.dwScale == 0)
        return AVIERR_BADPARAM;
    m_info = info;
    m_bHasStream = true;
    return AVIERR_OK;
}

HRESULT AviMuxer::SetFormat(const void* pFormat, LONG cbFormat)
{
    // The format may be replaced until the header is written; after that a format of another
    // length would change the header's size, which must stay fixed.
    if (!m_bHasStream || m_bHeaderWritten)
        return AVIERR_UNSUPPORTED;
    // The signed comparison also turns away a negative cbFormat.
    if (cbFormat < LONG(sizeof(BITMAPINFOHEADER)) || cbFormat > kMaxFormatSize)
        return AVIERR_BADFORMAT;
    BITMAPINFOHEADER bih;
    std::memcpy(&bih, pFormat, sizeof(bih));
    // Top-down images, which have a negative height, are refused for compressed formats too.
    if (bih.biSize < sizeof(bih) || bih.biSize > DWORD(cbFormat) || bih.biWidth <= 0 || bih.biHeight <= 0 ||
        bih.biPlanes != 1)
        return AVIERR_BADFORMAT;
    const BYTE* pBytes = static_cast<const BYTE*>(pFormat);
    if (bih.biCompression != BI_RGB) {
        // A codec's format: the header and its data, taken as the encoder gave them.
        m_format.assign(pBytes, pBytes + cbFormat);
        m_bih = bih;
        // The size of a compressed sample varies, so there is no image size for WriteSample to
        // hold it to.
        m_nImageSize = 0;
        return AVIERR_OK;
    }
    if (!IsDibBitCount(bih.biBitCount))
        return AVIERR_BADFORMAT;
    if (bih.biBitCount <= 8 && TableColors(bih) > (std::uint64_t(1) << bih.biBitCount))
        return AVIERR_BADFORMAT;
    // The header and its whole colour table must lie within the bytes given. A deeper format that
    // states biClrUsed is held to this as well.
    if (bih.biSize + 4 * TableColors(bih) > std::uint64_t(cbFormat))
        return AVIERR_BADFORMAT;
    // The product cannot overflow 64 bits: a row takes less than 2^33 bytes and there are fewer
    // than 2^31 rows.
    const std::uint64_t nImageSize = LineWidth(bih) * std::uint64_t(bih.biHeight);
    if (nImageSize > UINT32_MAX)
        return AVIERR_BADFORMAT;

    m_format.assign(pBytes, pBytes + cbFormat);
    m_bih = bih;
    m_nImageSize = DWORD(nImageSize);
    return AVIERR_OK;
}

// The largest sample is known only at the end, one of the reasons why the header is built a second
// time.
DWORD AviMuxer::SuggestedBufferSize() const { return std::max(m_info.dwSuggestedBufferSize, m_nMaxSample); }

// Where the current RIFF would end with one more chunk of nChunk bytes and the indexes it then
// needs: its standard index, and idx1 as well for the first RIFF.
std::uint64_t AviMuxer::RiffEndWith(std::uint64_t nChunk) const
{
    // The extra entry stands for the sample about to be written, which is not in m_entries yet.
    const std::uint64_t nEntries = m_entries.size() + 1;
    std::uint64_t nEnd = m_out.Tell() + nChunk + kStdIndexSize0 + nEntries * kStdIndexEntrySize;
    if (!IsOpenDml())
        nEnd += kChunkHeaderSize + nEntries * kOldIndexEntrySize;
    return nEnd;
}

HRESULT AviMuxer::WriteSample(const void* p, DWORD cb, bool bKey)
{
    if (!HasFormat() || m_bFinished)
        return AVIERR_UNSUPPORTED;
    // An uncompressed sample is either a whole image or empty, for a dropped frame.
    if (!IsCompressed() && cb != 0 && cb != m_nImageSize)
        return AVIERR_BADSIZE;
    // The standard index keeps the not-a-key-frame flag in the same DWORD as the size, so a size
    // must stay below that bit.
    if (cb >= kOdmlNotKeyFrame)
        return AVIERR_BADSIZE;
    if (m_nSamples == UINT32_MAX)
        return AVIERR_UNSUPPORTED;
    if (!m_bHeaderWritten && !WriteHeader())
        return AVIERR_FILEWRITE;

    // A chunk is padded to an even length: 5 bytes of data take 8 + 5 + 1 = 14 bytes.
    const std::uint64_t nChunk = kChunkHeaderSize + cb + (cb & 1);
    // The limit is tested only when the RIFF already holds a sample. One too large for any RIFF
    // under the limit is thus still written, alone, rather than leaving an empty RIFF behind.
    if (!m_entries.empty() && RiffEndWith(nChunk) - m_nRiffStart > kRiffSizeLimit && !StartNextRiff())
        return AVIERR_FILEWRITE;
    try {
        // Noted before the chunk is written, while Tell() still gives the position of its header.
        // The offset fits a DWORD because a RIFF's first sample starts right after the FOURCC and
        // later ones are kept under kRiffSizeLimit.
        m_entries.push_back({DWORD(m_out.Tell() - m_nMoviStart), cb, bKey || !IsCompressed()});
    } catch (const std::bad_alloc&) {
        return AVIERR_MEMORY;
    }
    if (!m_out.PutChunk(ChunkId(), p, cb))
        return AVIERR_FILEWRITE;
    ++m_nSamples;
    m_nMaxSample = std::max(m_nMaxSample, cb);
    return AVIERR_OK;
}

bool AviMuxer::WriteHeader()
{
    m_nRiffStart = m_out.StartTag(kFccRiff);
    m_out.PutDword(kFccAvi);
    // The position after the 'AVI ' id, where Finish later patches in the final header lists.
    m_nHeaderPos = m_out.Tell();
    const std::vector<BYTE> header = BuildHeader();
    m_nHeaderSize = header.size();
    m_out.Put(header.data(), header.size());
    m_nMoviStart = m_out.StartTag(kFccList);
    m_bHeaderWritten = m_out.PutDword(kFccMovi);
    return m_bHeaderWritten;
}

std::vector<BYTE> AviMuxer::BuildHeader() const
{
    // Runs once with the counts still at zero and once with the final ones. Nothing here may let
    // the length depend on the number of samples or RIFFs.
    const BITMAPINFOHEADER& bih = m_bih;
    ChunkBuffer buf;
    const std::size_t nHdrl = buf.StartTag(kFccList);
    buf.PutDword(kFccHdrl);

    AviMainHeader avih{};
    // Adding half the rate rounds to the nearest microsecond: rate 30000 and scale 1001 give
    // 33367, where plain division would give 33366.
    avih.dwMicroSecPerFrame =
        SaturatedDword((std::uint64_t(kMicrosecondsPerSecond) * m_info.dwScale + m_info.dwRate / 2) / m_info.dwRate);
    avih.dwMaxBytesPerSec =
        SaturatedDword(std::uint64_t(SuggestedBufferSize()) * m_info.dwRate / m_info.dwScale);
    avih.dwFlags = AVIF_HASINDEX | AVIF_ISINTERLEAVED | AVIF_TRUSTCKTYPE;
    // Counts the first RIFF only; the total over all RIFFs goes into dmlh below.
    avih.dwTotalFrames = m_nFirstRiffSamples;
    avih.dwStreams = 1;
    avih.dwSuggestedBufferSize = SuggestedBufferSize();
    avih.dwWidth = DWORD(bih.biWidth);
    avih.dwHeight = DWORD(bih.biHeight);
    buf.PutChunk(kFccAvih, &avih, sizeof(avih));

    BuildStreamList(buf);

    // The OpenDML list stays JUNK until the file needs it; its size is the same either way.
    const std::size_t nOdml = buf.StartTag(IsOpenDml() ? kFccList : kFccJunk);
    buf.PutDword(kFccOdml);
    OdmlExtendedHeader dmlh{};
    dmlh.dwTotalFrames = m_nSamples;
    buf.PutChunk(kFccDmlh, &dmlh, sizeof(dmlh));
    buf.EndTag(nOdml);

    buf.EndTag(nHdrl);
    return buf.Bytes();
}

void AviMuxer::BuildStreamList(ChunkBuffer& buf) const
{
    const BITMAPINFOHEADER& bih = m_bih;
    const std::size_t nStrl = buf.StartTag(kFccList);
    buf.PutDword(kFccStrl);

    AviStreamHeader strh{};
    CopySharedStreamFields(strh, m_info);
    // For a compressed stream the handler is taken from the format, overriding the one in the
    // stream info.
    if (IsCompressed())
        strh.fccHandler = m_bih.biCompression;
    strh.dwLength = m_nSamples;
    strh.dwSuggestedBufferSize = SuggestedBufferSize();
    const RECT& rc = m_info.rcFrame;
    // A rectangle without area, such as one left at zero, is replaced by the whole frame.
    const bool bEmptyRect = rc.right <= rc.left || rc.bottom <= rc.top;
    strh.rcLeft = RectCoord(bEmptyRect ? 0 : rc.left);
    strh.rcTop = RectCoord(bEmptyRect ? 0 : rc.top);
    strh.rcRight = RectCoord(bEmptyRect ? bih.biWidth : rc.right);
    strh.rcBottom = RectCoord(bEmptyRect ? bih.biHeight : rc.bottom);
    buf.PutChunk(kFccStrh, &strh, sizeof(strh));

    buf.PutChunk(kFccStrf, m_format.data(), m_format.size());

    // Space for the super index in every file, so that growing past the first RIFF never moves
    // the header.
    std::vector<BYTE> indx(sizeof(OdmlIndexHeader) + kSuperIndexEntries * sizeof(OdmlSuperIndexEntry), 0);
    OdmlIndexHeader head{};
    head.wLongsPerEntry = sizeof(OdmlSuperIndexEntry) / sizeof(DWORD);
    head.bIndexType = kOdmlIndexOfIndexes;
    // Tells readers how many of the reserved entries count; the rest stay zero. StartNextRiff
    // keeps this number within kSuperIndexEntries, so the copy below stays inside the buffer.
    head.nEntriesInUse = DWORD(m_superIndex.size());
    head.dwChunkId = ChunkId();
    std::memcpy(indx.data(), &head, sizeof(head));
    if (!m_superIndex.empty())
        std::memcpy(indx.data() + sizeof(head), m_superIndex.data(), m_superIndex.size() * sizeof(OdmlSuperIndexEntry));
    buf.PutChunk(IsOpenDml() ? kFccIndx : kFccJunk, indx.data(), indx.size());

    buf.EndTag(nStrl);
}

bool AviMuxer::StartNextRiff()
{
    // Two entries left: the RIFF that ends here and the one that starts.
    if (m_superIndex.size() + 2 > kSuperIndexEntries)
        return false;
    // The standard index belongs inside the movi list, so it is written before that list is
    // closed. This also adds the super index entry that the next test relies on.
    if (!WriteStdIndex() || !m_out.EndTag(m_nMoviStart))
        return false;
    // Exactly one entry means the RIFF being closed is the first, the only one that gets an idx1.
    if (m_superIndex.size() == 1) {
        m_nFirstRiffSamples = DWORD(m_entries.size());
        if (!WriteOldIndex())
            return false;
    }
    if (!m_out.EndTag(m_nRiffStart))
        return false;
    // Cleared only now, as both indexes are written from these entries.
    m_entries.clear();
    m_nRiffStart = m_out.StartTag(kFccRiff);
    m_out.PutDword(kFccAvix);
    m_nMoviStart = m_out.StartTag(kFccList);
    return m_out.PutDword(kFccMovi);
}

bool AviMuxer::WriteStdIndex()
{
    // The super index points at the chunk header of the standard index, and the size it records
    // includes that header.
    const std::uint64_t nPos = m_out.Tell();
    const std::uint64_t nBody = sizeof(OdmlIndexHeader) + m_entries.size() * kStdIndexEntrySize;
    OdmlIndexHeader head{};
    head.wLongsPerEntry = sizeof(OdmlStdIndexEntry) / sizeof(DWORD);
    head.bIndexType = kOdmlIndexOfChunks;
    head.nEntriesInUse = DWORD(m_entries.size());
    head.dwChunkId = ChunkId();
    head.dwBaseOffsetLow = DWORD(m_nMoviStart);
    head.dwBaseOffsetHigh = DWORD(m_nMoviStart >> 32);
    const DWORD header[2] = {kFccIx00, DWORD(nBody)};
    m_out.Put(header, sizeof(header));
    m_out.Put(&head, sizeof(head));
    for (const Entry& entry : m_entries) {
        // Offsets here point at the sample's data, past its chunk header, whereas idx1 points at
        // the header: the first sample of a list is at 12 here and at 4 there.
        const OdmlStdIndexEntry ix{DWORD(entry.dwOffset + kChunkHeaderSize),
                                   entry.dwSize | (entry.bKey ? 0 : kOdmlNotKeyFrame)};
        m_out.Put(&ix, sizeof(ix));
    }
    try {
        m_superIndex.push_back({nPos, DWORD(kChunkHeaderSize + nBody), DWORD(m_entries.size())});
    } catch (const std::bad_alloc&) {
        return false;
    }
    return !m_out.Failed();
}

bool AviMuxer::WriteOldIndex()
{
    const std::uint64_t nStart = m_out.StartTag(kFccIdx1);
    for (const Entry& entry : m_entries) {
        const AviOldIndexEntry old{ChunkId(), entry.bKey ? AVIIF_KEYFRAME : 0, entry.dwOffset, entry.dwSize};
        m_out.Put(&old, sizeof(old));
    }
    return m_out.EndTag(nStart);
}

HRESULT AviMuxer::Finish()
{
    if (!HasFormat() || m_bFinished)
        return AVIERR_UNSUPPORTED;
    // Set before any writing, so a finish that fails cannot be tried again and no sample can
    // follow it.
    m_bFinished = true;
    // A file without samples still gets its header and an empty movi list.
    if (!m_bHeaderWritten && !WriteHeader())
        return AVIERR_FILEWRITE;
    // In a plain AVI, idx1 follows the closed movi list. In an OpenDML file it was written when
    // the first RIFF ended, so only the last RIFF's standard index remains.
    if (!IsOpenDml()) {
        m_nFirstRiffSamples = m_nSamples;
        if (!m_out.EndTag(m_nMoviStart) || !WriteOldIndex())
            return AVIERR_FILEWRITE;
    } else if (!WriteStdIndex() || !m_out.EndTag(m_nMoviStart)) {
        return AVIERR_FILEWRITE;
    }
    if (!m_out.EndTag(m_nRiffStart))
        return AVIERR_FILEWRITE;
    const std::vector<BYTE> header = BuildHeader();
    // The new header must cover exactly the bytes of the old one; a longer one would overwrite the
    // start of the movi list.
    if (header.size() != m_nHeaderSize || !m_out.Patch(m_nHeaderPos, header.data(), header.size()))
        return AVIERR_FILEWRITE;
    return m_out.Flush() ? AVIERR_OK : AVIERR_FILEWRITE;
}

AVISTREAMINFOA AviMuxer::StreamInfo() const
{
    AVISTREAMINFOA info = m_info;
    info.dwLength = m_nSamples;
    info.dwSuggestedBufferSize = SuggestedBufferSize();
    return info;
}

AVIFILEINFOA AviMuxer::FileInfo() const
{
    AVIFILEINFOA info{};
    info.dwFlags = AVIF_HASINDEX | AVIF_ISINTERLEAVED;
    info.dwStreams = m_bHasStream ? 1 : 0;
    // Without a stream the scale is still zero, so the division below must not be reached.
    if (m_bHasStream) {
        info.dwSuggestedBufferSize = SuggestedBufferSize();
        info.dwScale = m_info.dwScale;
        info.dwRate = m_info.dwRate;
        info.dwMaxBytesPerSec = SaturatedDword(std::uint64_t(SuggestedBufferSize()) * m_info.dwRate / m_info.dwScale);
        info.dwLength = m_nSamples;
    }
    if (HasFormat()) {
        info.dwWidth = DWORD(m_bih.biWidth);
        info.dwHeight = DWORD(m_bih.biHeight);
    }
    // The structure starts zeroed and the last byte is left out of the copy, so the text is always
    // terminated.
    std::strncpy(info.szFileType, "AVI", sizeof(info.szFileType) - 1);
    return info;
}

} // namespace avifile
