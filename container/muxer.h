// The layout of a written AVI: one video stream of uncompressed DIB samples (00db) or of
// compressed ones (00dc, with the codec's own data after the header in strf).
//
//   RIFF 'AVI '
//     LIST 'hdrl'  avih, LIST 'strl' (strh, strf, indx), LIST 'odml' (dmlh)
//     LIST 'movi'  00db samples [ix00]
//     idx1
//   RIFF 'AVIX'    LIST 'movi' (00db samples, ix00)      only past the first RIFF's limit
//
// Every uncompressed sample is a key frame; a compressed one is indexed as its encoder said.
//
// The header lists are written with placeholder values before the first sample and written again,
// at the same size, when the file is finished. While everything fits in the first RIFF the super
// index and the OpenDML list stay JUNK, so the file is a plain AVI; once a sample would take the
// first RIFF past kRiffSizeLimit, every RIFF gets a standard index, the super index lists them,
// dmlh holds the total, and idx1 keeps covering the first RIFF only, as old readers expect.
#pragma once

#include <cstdint>
#include <vector>

#include "container/records.h"
#include "files/outputfile.h"
#include "platform/win32/vfwdef.h"

namespace avifile {

// Most readers stop at 1 GiB per RIFF, and no RIFF may pass 4 GiB.
inline constexpr std::uint64_t kRiffSizeLimit = std::uint64_t(1) << 30;
// RIFFs the super index can list: its space is reserved in the header of every file.
inline constexpr std::uint32_t kSuperIndexEntries = 1024;
// Bounds the header: a DIB format is a 40-byte header and at most 256 colours, a compressed one
// the header and the codec's data.
inline constexpr LONG kMaxFormatSize = 4096;

class AviMuxer {
public:
    explicit AviMuxer(ChunkWriter& out) : m_out(out) {}

    HRESULT SetStreamInfo(const AVISTREAMINFOA& info);
    HRESULT SetFormat(const void* pFormat, LONG cbFormat);
    // Appends one sample of cb bytes (0 for a dropped frame). bKey counts only for a compressed
    // format.
    HRESULT WriteSample(const void* p, DWORD cb, bool bKey = true);
    // Closes the RIFFs, writes the indexes and the final headers, and flushes.
    HRESULT Finish();

    bool HasFormat() const { return !m_format.empty(); }
    DWORD Samples() const { return m_nSamples; }
    // The stream's description with what has been written so far.
    AVISTREAMINFOA StreamInfo() const;
    AVIFILEINFOA FileInfo() const;

private:
    struct Entry {
        DWORD dwOffset;  // of the chunk header, from the current RIFF's 'movi' FOURCC
        DWORD dwSize;
        bool bKey;
    };

    DWORD SuggestedBufferSize() const;
    std::uint64_t RiffEndWith(std::uint64_t nChunk) const;
    bool WriteHeader();
    std::vector<BYTE> BuildHeader() const;
    void BuildStreamList(ChunkBuffer& buf) const;
    bool StartNextRiff();
    bool WriteStdIndex();
    bool WriteOldIndex();
    bool IsOpenDml() const { return !m_superIndex.empty(); }
    bool IsCompressed() const { return m_bih.biCompression != BI_RGB; }
    DWORD ChunkId() const { return IsCompressed() ? kFcc00dc : kFcc00db; }

    ChunkWriter& m_out;
    AVISTREAMINFOA m_info{};
    bool m_bHasStream = false;
    std::vector<BYTE> m_format;  // as given: the header and its colour table
    BITMAPINFOHEADER m_bih{};
    DWORD m_nImageSize = 0;
    DWORD m_nMaxSample = 0;
    DWORD m_nSamples = 0;
    DWORD m_nFirstRiffSamples = 0;
    bool m_bHeaderWritten = false;
    bool m_bFinished = false;
    std::uint64_t m_nHeaderPos = 0;
    std::size_t m_nHeaderSize = 0;
    std::uint64_t m_nRiffStart = 0;  // body of the current RIFF
    std::uint64_t m_nMoviStart = 0;  // body of the current 'movi' list: its FOURCC
    std::vector<Entry> m_entries;    // samples of the current RIFF
    std::vector<OdmlSuperIndexEntry> m_superIndex;
};

} // namespace avifile
