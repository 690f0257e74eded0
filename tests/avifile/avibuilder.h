// A small AVI writer for tests: builds, in memory, the files the reader must cope with.
//
// One video stream (optionally behind an audio stream), any BITMAPINFOHEADER, samples given as
// bytes (empty = a dropped frame), and the index variants found in the wild: none, idx1 relative
// to 'movi' or absolute, 'rec ' lists, and OpenDML (RIFF AVIX continuations with indx/ix##).
#pragma once

#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/win32/windef.h"

namespace testavi {

using Bytes = std::vector<std::uint8_t>;

// Builds an AVI file in one forward pass over a growing byte vector. BuildAvi takes an
// AviDescription and drives a RiffWriter, which appends the chunks and fills in each size once the
// content is known; the helpers in detail write the stream headers and the OpenDML indexes. Chunk
// offsets are noted as the chunks are written and become idx1 or ix## entries later, while the
// super indexes are reserved in the headers and patched afterwards. The functions after BuildAvi
// make matching headers, pictures and colour tables for a description and put the result on disk.
// Numbers are copied in the host's byte order, so the output is valid RIFF only on a little-endian
// machine.
enum class Index { kNone, kRelative, kAbsolute, kOpenDml };

struct AviDescription {
    // strf of the video stream: the header, then the colour table, then the codec's own data.
    BITMAPINFOHEADER bih{};
    std::vector<RGBQUAD> colors;
    Bytes codecData;
    DWORD fccHandler = MAKEFOURCC('D', 'I', 'B', ' ');
    DWORD nRate = 15;
    DWORD nScale = 1;  // frames per second: nRate / nScale
    std::vector<Bytes> frames;  // one sample each; empty is a dropped frame
    std::vector<bool> keys;  // per frame; missing entries are key frames
    Index index = Index::kRelative;
    bool bRecLists = false;  // each video sample in a 'rec ' list with its audio
    // One chunk follows each video frame until they run out; the rest go after the last frame.
    // With 3 frames and 5 chunks, the last two stand together at the end.
    int nAudioChunks = 0;  // PCM chunks, in a stream before the video stream when bAudioFirst
    // At 4 bytes per stereo sample this is 441 samples, or 10 ms at 44100 Hz.
    int nAudioChunkBytes = 1764;
    bool bAudioFirst = false;
    int nFramesPerRiff = 0;  // OpenDML: video frames per RIFF (0: all in the first)
    bool bUnpadded = false;  // odd-sized samples without the pad byte after them, as some writers do
    // '##pc' palette changes of the video stream: before frame first, the chunk's body second.
    std::vector<std::pair<std::size_t, Bytes>> paletteChanges;
};

// Writes the chunks of a RIFF file with sizes patched when a chunk or list ends.
class RiffWriter {
public:
    // Returns the position of the size field, as Begin does. The type id is written after that
    // field and so counts in the list's size.
    std::size_t BeginList(const char* pszId, const char* pszType)
    {
        const std::size_t nAt = Begin(pszId);
        Id(pszType);
        return nAt;
    }
    // The returned position belongs to the size field, 4 bytes past the id, and must go to End.
    // Nested chunks have to be ended innermost first, or the outer sizes come out short.
    std::size_t Begin(const char* pszId)
    {
        Id(pszId);
        const std::size_t nAt = m_bytes.size();
        U32(0);
        return nAt;
    }
    void End(std::size_t nSizeAt)
    {
        // The size leaves out the id, the size field and the pad byte. For a 5-byte chunk at
        // offset 0, the field is at 4 and the end at 13: 13 - 4 - 4 = 5, then one pad byte makes
        // 14. An enclosing list ends later and so counts that pad.
        const std::uint32_t nSize = std::uint32_t(m_bytes.size() - nSizeAt - 4);
        Patch32(nSizeAt, nSize);
        if (nSize & 1)
            m_bytes.push_back(0);
    }
    void Chunk(const char* pszId, const void* pData, std::size_t nSize)
    {
        const std::size_t nAt = Begin(pszId);
        Raw(pData, nSize);
        End(nAt);
    }
    // Reads exactly four characters, so shorter ids need their trailing blank, as in "rec ".
    void Id(const char* psz) { Raw(psz, 4); }
    void U16(std::uint16_t n) { Raw(&n, 2); }
    void U32(std::uint32_t n) { Raw(&n, 4); }
    void U64(std::uint64_t n) { Raw(&n, 8); }
    void Raw(const void* p, std::size_t n)
    {
        // A null pointer with size 0 is fine here, which matters because an empty vector's data()
        // may be null.
        const auto* pBytes = static_cast<const std::uint8_t*>(p);
        m_bytes.insert(m_bytes.end(), pBytes, pBytes + n);
    }
    // Overwrites bytes already written; the four bytes at nAt must exist. Positions are offsets,
    // not pointers, so they survive the vector's reallocation.
    void Patch32(std::size_t nAt, std::uint32_t n) { std::memcpy(&m_bytes[nAt], &n, 4); }
    void Patch64(std::size_t nAt, std::uint64_t n) { std::memcpy(&m_bytes[nAt], &n, 8); }
    std::size_t Size() const { return m_bytes.size(); }
    Bytes& Data() { return m_bytes; }

private:
    Bytes m_bytes;
};

namespace detail {

struct IndexEntry {
    // Four characters and the terminator, which is why ids are copied with a length of 5.
    char szId[5];
    std::uint32_t nFlags;
    // idx1 uses this offset as it is or relative to 'movi'; the OpenDML index adds 8 to reach the
    // data.
    std::uint64_t nHeader;  // file offset of the chunk id
    std::uint32_t nSize;
};

struct StreamIds {
    int nVideo;
    int nAudio;
    std::string Video(const char* pszType) const { return Tag(nVideo, pszType); }
    std::string Audio() const { return Tag(nAudio, "wb"); }
    // Two decimal digits, then the type: stream 1 with "db" gives "01db". Valid for stream numbers
    // 0 to 99.
    static std::string Tag(int n, const char* pszType) { return std::string{char('0' + n / 10), char('0' + n % 10)} + pszType; }
};

inline void WriteVideoHeader(RiffWriter& w, const AviDescription& desc, std::size_t nFrames)
{
    std::uint8_t aStrh[56] = {};
    auto put32 = [&](int nAt, std::uint32_t n) { std::memcpy(aStrh + nAt, &n, 4); };
    put32(0, MAKEFOURCC('v', 'i', 'd', 's'));
    put32(4, desc.fccHandler);
    put32(20, desc.nScale);
    put32(24, desc.nRate);
    // The caller passes the frames of the first RIFF only; the total over all RIFFs is in 'dmlh'.
    put32(32, std::uint32_t(nFrames));
    put32(36, desc.bih.biSizeImage);
    put32(40, 0xFFFFFFFFu);  // quality
    // Widened to 64 bits so that negating the smallest LONG cannot overflow. A top-down picture
    // has a negative height, but the rectangle needs a positive one.
    const std::int64_t nHeight = desc.bih.biHeight;
    const std::int16_t aRect[4] = {0, 0, std::int16_t(desc.bih.biWidth), std::int16_t(nHeight < 0 ? -nHeight : nHeight)};
    std::memcpy(aStrh + 48, aRect, 8);
    w.Chunk("strh", aStrh, sizeof(aStrh));
    const std::size_t nStrf = w.Begin("strf");
    w.Raw(&desc.bih, sizeof(desc.bih));
    if (!desc.colors.empty())
        w.Raw(desc.colors.data(), desc.colors.size() * sizeof(RGBQUAD));
    if (!desc.codecData.empty())
        w.Raw(desc.codecData.data(), desc.codecData.size());
    w.End(nStrf);
}

inline void WriteAudioHeader(RiffWriter& w, const AviDescription& desc)
{
    std::uint8_t aStrh[56] = {};
    auto put32 = [&](int nAt, std::uint32_t n) { std::memcpy(aStrh + nAt, &n, 4); };
    put32(0, MAKEFOURCC('a', 'u', 'd', 's'));
    put32(20, 4);  // scale: block align
    // Rate over scale is 176400 / 4 = 44100 samples per second, so the length below is counted in
    // 4-byte samples: two chunks of 1764 bytes give 882.
    put32(24, 4 * 44100);
    put32(32, std::uint32_t(desc.nAudioChunks * desc.nAudioChunkBytes / 4));
    put32(44, 4);  // sample size
    w.Chunk("strh", aStrh, sizeof(aStrh));
    // The 32-bit fields are split into halves, low half first: 0x0002 and 0xB110 make 0x0002B110 =
    // 176400 bytes per second.
    const std::uint16_t aWave[8] = {1, 2, 0xAC44, 0, 0xB110, 0x0002, 4, 16};  // PCM, stereo, 44100, 16-bit
    w.Chunk("strf", aWave, sizeof(aWave));
}

// An 'indx' with room for nEntries; returns where the entries start.
inline std::size_t WriteSuperIndexPlaceholder(RiffWriter& w, const std::string& strChunkId, std::size_t nEntries)
{
    const std::size_t nAt = w.Begin("indx");
    // Entry size in 32-bit units: 4 * 4 = 16 bytes, the step BuildAvi uses when it patches an
    // entry.
    w.U16(4);
    w.Raw("\0\0", 2);  // sub type, type: index of indexes
    w.U32(std::uint32_t(nEntries));
    w.Id(strChunkId.c_str());
    w.U32(0);
    w.U32(0);
    w.U32(0);
    const std::size_t nEntriesAt = w.Size();
    for (std::size_t i = 0; i < nEntries; ++i) {
        // An entry is a 64-bit file offset, the index chunk's size and its duration. All stay zero
        // until BuildAvi has written the matching ix## chunk.
        w.U64(0);
        w.U32(0);
        w.U32(0);
    }
    w.End(nAt);
    return nEntriesAt;
}

inline void WriteStdIndex(RiffWriter& w, const char* pszIx, const std::string& strChunkId,
                          const std::vector<IndexEntry>& entries, std::uint64_t nBase)
{
    const std::size_t nAt = w.Begin(pszIx);
    w.U16(2);
    w.Raw("\0\x01", 2);  // sub type, type: index of chunks
    w.U32(std::uint32_t(entries.size()));
    w.Id(strChunkId.c_str());
    w.U64(nBase);
    w.U32(0);
    for (const IndexEntry& e : entries) {
        // OpenDML offsets point at the data, past the 8-byte chunk header, and count from nBase,
        // which must not lie after the chunk. A first chunk right behind 'movi' gets 16 with the
        // base BuildAvi passes.
        w.U32(std::uint32_t(e.nHeader + 8 - nBase));
        // The top bit marks a frame that is not a key frame, leaving 31 bits for the size: 100
        // bytes become 0x80000064.
        w.U32(e.nSize | ((e.nFlags & 0x10) ? 0 : 0x80000000u));
    }
    w.End(nAt);
}

} // namespace detail

inline Bytes BuildAvi(const AviDescription& desc)
{
    using namespace detail;
    RiffWriter w;
    const bool bAudio = desc.nAudioChunks > 0;
    // The numbers must follow the order in which the 'strl' lists are written below, since a chunk
    // id names its stream by position.
    const StreamIds ids{bAudio && desc.bAudioFirst ? 1 : 0, bAudio && desc.bAudioFirst ? 0 : 1};
    const bool bOdml = desc.index == Index::kOpenDml;
    const std::size_t nFrames = desc.frames.size();
    // One more than the frame count means a single RIFF, and keeps the divisor above zero when
    // there are no frames.
    const std::size_t nPerRiff = desc.nFramesPerRiff > 0 ? std::size_t(desc.nFramesPerRiff) : nFrames + 1;
    // Rounds up: 7 frames at 3 per RIFF give (7 + 2) / 3 = 3 RIFFs. Without frames there is still
    // one, so the headers and an empty 'movi' are written.
    const std::size_t nRiffs = nFrames == 0 ? 1 : (nFrames + nPerRiff - 1) / nPerRiff;
    // Bit-field pictures (3) are raw pixels too, so they keep the "db" chunk type.
    const bool bCompressed = desc.bih.biCompression != 0 && desc.bih.biCompression != 3;
    const char* pszVideoType = bCompressed ? "dc" : "db";

    const std::size_t nRiff = w.BeginList("RIFF", "AVI ");
    const std::size_t nHdrl = w.BeginList("LIST", "hdrl");
    {
        std::uint32_t aAvih[14] = {};
        // A rate of zero is replaced only for this division; the stream header still carries the
        // zero.
        aAvih[0] = 1000000 / (desc.nRate ? desc.nRate : 1);
        aAvih[3] = desc.index == Index::kNone ? 0 : 0x10;  // AVIF_HASINDEX
        aAvih[4] = std::uint32_t(std::min(nFrames, nPerRiff));
        aAvih[6] = bAudio ? 2 : 1;
        aAvih[8] = std::uint32_t(desc.bih.biWidth);
        aAvih[9] = std::uint32_t(desc.bih.biHeight < 0 ? -std::int64_t(desc.bih.biHeight) : desc.bih.biHeight);
        w.Chunk("avih", aAvih, sizeof(aAvih));
    }
    std::size_t nVideoSuper = 0;
    std::size_t nAudioSuper = 0;
    // A lambda because the audio list goes before or after the video list, depending on
    // bAudioFirst.
    auto writeAudioList = [&] {
        const std::size_t nStrl = w.BeginList("LIST", "strl");
        WriteAudioHeader(w, desc);
        if (bOdml)
            nAudioSuper = WriteSuperIndexPlaceholder(w, ids.Audio(), nRiffs);
        w.End(nStrl);
    };
    if (bAudio && desc.bAudioFirst)
        writeAudioList();
    {
        const std::size_t nStrl = w.BeginList("LIST", "strl");
        WriteVideoHeader(w, desc, std::min(nFrames, nPerRiff));
        if (bOdml)
            nVideoSuper = WriteSuperIndexPlaceholder(w, ids.Video(pszVideoType), nRiffs);
        w.End(nStrl);
    }
    if (bAudio && !desc.bAudioFirst)
        writeAudioList();
    if (bOdml) {
        const std::size_t nOdml = w.BeginList("LIST", "odml");
        std::uint32_t aDmlh[62] = {std::uint32_t(nFrames)};
        w.Chunk("dmlh", aDmlh, sizeof(aDmlh));
        w.End(nOdml);
    }
    w.End(nHdrl);

    const Bytes audio(std::size_t(desc.nAudioChunkBytes), 0x11);
    std::vector<IndexEntry> idx1;
    std::size_t nFrame = 0;
    int nAudioLeft = desc.nAudioChunks;
    for (std::size_t r = 0; r < nRiffs; ++r) {
        // The first RIFF is already open and holds the headers; each continuation starts with its
        // 'movi' list.
        const std::size_t nRiffAt = r == 0 ? nRiff : w.BeginList("RIFF", "AVIX");
        const std::size_t nMovi = w.BeginList("LIST", "movi");
        // nMovi is the list's size field; the 'movi' id itself follows 4 bytes later and is the
        // origin of relative idx1 offsets.
        const std::uint64_t nMoviId = nMovi + 4;
        std::vector<IndexEntry> videoEntries;
        std::vector<IndexEntry> audioEntries;
        auto putAudio = [&] {
            // The counter drops below zero once the chunks are used up, so later tests must ask
            // for greater than zero, not for unequal.
            if (nAudioLeft-- <= 0)
                return;
            // The entry is made before the chunk is written, while Size() is still the offset of
            // its id.
            IndexEntry e{{}, 0x10, w.Size(), std::uint32_t(audio.size())};
            std::memcpy(e.szId, ids.Audio().c_str(), 5);
            w.Chunk(e.szId, audio.data(), audio.size());
            // Removes the pad byte that End has just added. The chunk's own size never counted it,
            // and the enclosing lists are measured later, so all sizes still agree.
            if (desc.bUnpadded && (audio.size() & 1))
                w.Data().pop_back();
            audioEntries.push_back(e);
            if (r == 0)
                idx1.push_back(e);
        };
        const std::size_t nEnd = std::min(nFrames, nFrame + nPerRiff);
        for (; nFrame < nEnd; ++nFrame) {
            std::size_t nRec = 0;
            if (desc.bRecLists) {
                nRec = w.BeginList("LIST", "rec ");
                // nRec is the size field, so the 'LIST' id that the entry points at lies 4 bytes
                // before it.
                if (r == 0)
                    idx1.push_back(IndexEntry{"rec ", 0x01, nRec - 4, 0});
            }
            for (const auto& change : desc.paletteChanges) {
                // Several changes for one frame are written in their given order; one for a frame
                // number past the end is not written.
                if (change.first != nFrame)
                    continue;
                // Goes into idx1 but not into videoEntries: a palette change is no frame and must
                // not count in the OpenDML index or its duration.
                IndexEntry e{{}, 0x100, w.Size(), std::uint32_t(change.second.size())};  // AVIIF_NOTIME
                std::memcpy(e.szId, (ids.Video(pszVideoType).substr(0, 2) + "pc").c_str(), 5);
                w.Chunk(e.szId, change.second.data(), change.second.size());
                if (r == 0)
                    idx1.push_back(e);
            }
            const bool bKey = nFrame >= desc.keys.size() || desc.keys[nFrame];
            // A dropped frame still gets a chunk and an entry of size 0, so the later frames keep
            // their numbers.
            IndexEntry e{{}, bKey ? 0x10u : 0u, w.Size(), std::uint32_t(desc.frames[nFrame].size())};
            std::memcpy(e.szId, ids.Video(pszVideoType).c_str(), 5);
            w.Chunk(e.szId, desc.frames[nFrame].data(), desc.frames[nFrame].size());
            if (desc.bUnpadded && (desc.frames[nFrame].size() & 1))
                w.Data().pop_back();
            videoEntries.push_back(e);
            if (r == 0)
                idx1.push_back(e);
            putAudio();
            if (desc.bRecLists)
                w.End(nRec);
        }
        // Audio left over after the last frame goes into the last RIFF, outside any 'rec ' list.
        // With no frames, all the audio is written here.
        if (r + 1 == nRiffs) {
            while (nAudioLeft > 0)
                putAudio();
        }
        if (bOdml) {
            // Taken before the index is written, as the super index needs the offset of its chunk
            // id. The size patched below includes the 8-byte header.
            const std::uint64_t nIx = w.Size();
            WriteStdIndex(w, "ix00", ids.Video(pszVideoType), videoEntries, nMoviId - 4);
            w.Patch64(nVideoSuper + r * 16, nIx);
            w.Patch32(nVideoSuper + r * 16 + 8, std::uint32_t(w.Size() - nIx));
            w.Patch32(nVideoSuper + r * 16 + 12, std::uint32_t(videoEntries.size()));
            if (bAudio) {
                const std::uint64_t nIxAudio = w.Size();
                WriteStdIndex(w, "ix01", ids.Audio(), audioEntries, nMoviId - 4);
                w.Patch64(nAudioSuper + r * 16, nIxAudio);
                w.Patch32(nAudioSuper + r * 16 + 8, std::uint32_t(w.Size() - nIxAudio));
            }
        }
        w.End(nMovi);
        // Covers the first RIFF only, and is written for OpenDML files too. It has to follow the
        // end of 'movi', as its sibling inside the RIFF.
        if (r == 0 && desc.index != Index::kNone) {
            const std::size_t nIdx1 = w.Begin("idx1");
            for (const IndexEntry& e : idx1) {
                w.Id(e.szId);
                w.U32(e.nFlags);
                // In the relative form the first chunk after the 'movi' id gets offset 4.
                w.U32(std::uint32_t(desc.index == Index::kAbsolute ? e.nHeader : e.nHeader - nMoviId));
                w.U32(e.nSize);
            }
            w.End(nIdx1);
        }
        w.End(nRiffAt);
    }
    // Data() returns a reference to a member, so without the move the whole file would be copied.
    return std::move(w.Data());
}

// A header for an uncompressed picture.
inline BITMAPINFOHEADER RgbHeader(int nWidth, int nHeight, int nBitCount, DWORD nCompression = BI_RGB)
{
    BITMAPINFOHEADER bih{};
    bih.biSize = sizeof(bih);
    bih.biWidth = nWidth;
    bih.biHeight = nHeight;
    bih.biPlanes = 1;
    bih.biBitCount = WORD(nBitCount);
    bih.biCompression = nCompression;
    // Rows are rounded up to whole 32-bit units: 6 pixels of 24 bits are 144 bits, (144 + 31) / 32
    // = 5 units, so 20 bytes for 18 of pixels.
    const std::size_t nStride = (std::size_t(nWidth) * std::size_t(nBitCount) + 31) / 32 * 4;
    bih.biSizeImage = DWORD(nStride * std::size_t(nHeight < 0 ? -std::int64_t(nHeight) : nHeight));
    return bih;
}

inline std::size_t Stride(int nWidth, int nBitCount) { return (std::size_t(nWidth) * std::size_t(nBitCount) + 31) / 32 * 4; }

// A picture of bottom-up rows padded to 4 bytes, different for every seed, padding zero.
inline Bytes Pattern(int nWidth, int nHeight, int nBitCount, int nSeed)
{
    const std::size_t nStride = Stride(nWidth, nBitCount);
    const std::size_t nRow = (std::size_t(nWidth) * std::size_t(nBitCount) + 7) / 8;
    // The height must not be negative here; for a top-down file, build the picture with the
    // positive height and pass it through FlipRows.
    Bytes bytes(nStride * std::size_t(nHeight), 0);
    std::uint32_t nState = 2166136261u ^ std::uint32_t(nSeed * 16777619);
    for (int y = 0; y < nHeight; ++y) {
        for (std::size_t x = 0; x < nRow; ++x) {
            // The unsigned arithmetic wraps by definition, so a seed gives the same picture on
            // every run. The top byte is used because the low bits of such a generator repeat
            // quickly.
            nState = nState * 1664525u + 1013904223u;
            bytes[std::size_t(y) * nStride + x] = std::uint8_t(nState >> 24);
        }
        // Bits past the last pixel of a 1- or 4-bit row are not part of the picture.
        const std::size_t nBits = std::size_t(nWidth) * std::size_t(nBitCount);
        // The leftmost pixel sits in the highest bits, so the low ones are cleared: 5 pixels of 1
        // bit keep the mask 0xF8.
        if (nBits % 8)
            bytes[std::size_t(y) * nStride + nRow - 1] &= std::uint8_t(0xFF << (8 - nBits % 8));
    }
    return bytes;
}

// The rows of a bottom-up picture in the other order (how a top-down file stores them).
inline Bytes FlipRows(const Bytes& picture, std::size_t nStride)
{
    Bytes flipped(picture.size());
    // nStride must not be zero, and the picture should be whole rows; bytes beyond the last whole
    // row come out as zero.
    const std::size_t nRows = picture.size() / nStride;
    for (std::size_t y = 0; y < nRows; ++y)
        std::memcpy(&flipped[y * nStride], &picture[(nRows - 1 - y) * nStride], nStride);
    return flipped;
}

inline std::vector<RGBQUAD> GrayColors(int nCount)
{
    std::vector<RGBQUAD> colors(static_cast<std::size_t>(nCount));
    for (int i = 0; i < nCount; ++i) {
        // Spreads blue from 0 to 255 over the table while green runs the other way and red holds
        // the index: entry 1 of 16 is blue 17, green 238, red 1. A table of one entry divides by 1
        // instead of 0.
        const BYTE v = BYTE(i * 255 / (nCount > 1 ? nCount - 1 : 1));
        colors[std::size_t(i)] = RGBQUAD{v, BYTE(255 - v), BYTE(i), 0};
    }
    return colors;
}

inline bool WriteFile(const std::string& strPath, const Bytes& bytes)
{
    // Replaces an existing file. If the path cannot be opened, the stream is in a failed state,
    // the write does nothing and the result is false.
    std::ofstream file(strPath, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return bool(file);
}

} // namespace testavi
