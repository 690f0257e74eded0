// The objects of a file opened for reading: the file, its streams, and the opener.
#include <algorithm>
#include <climits>
#include <string>
#include <cstring>
#include <new>

#include "platform/avifile/aviread.h"
#include "codecs/codecmap.h"
#include "codecs/framesource.h"
#include "codecs/videoformat.h"
#include "container/openedavi.h"
#include "platform/avifile/objects.h"
#include "system/failure.h"

namespace avifile {

namespace {

constexpr DWORD kFileCapsCanRead = 0x00000001;
constexpr DWORD kFileCapsAllKeyFrames = 0x00000010;
constexpr char kFileType[] = "AVI";
// A format record longer than this is no picture's: a header, 256 colours and a codec's data.
constexpr LONG kMostFormatBytes = 1 << 20;

bool IsVideo(const AviStreamLayout& stream) { return stream.header.fccType == streamtypeVIDEO; }

// A stream's length in its own units: frames for video, blocks for fixed-size audio samples.
DWORD StreamLength(const AviStreamLayout& stream)
{
    // With no fixed sample size each table entry counts as one unit, whatever its byte size, so
    // empty frames count too.
    if (IsVideo(stream) || stream.header.dwSampleSize == 0)
        return DWORD(std::min<std::size_t>(stream.samples.size(), UINT32_MAX));
    // Fixed-size samples are counted by bytes, since one chunk may hold many: chunks of 4000 and
    // 4820 bytes with a sample size of 4 give 8820 / 4 = 2205. The sum is 64 bits wide so that a
    // long track does not wrap, and a trailing partial sample is dropped.
    std::uint64_t nBytes = 0;
    for (const AviSample& sample : stream.samples)
        nBytes += sample.nSize;
    return DWORD(std::min<std::uint64_t>(nBytes / stream.header.dwSampleSize, UINT32_MAX));
}

// Copies as much of a record as the caller's size asks for.
template <class T>
void CopyOut(const T& record, void* pOut, LONG lSize)
{
    // A caller passing a smaller structure gets its leading fields only; with a larger one, the
    // bytes past the record are left as they were.
    std::memcpy(pOut, &record, std::min<std::size_t>(sizeof(T), std::size_t(lSize)));
}

// One stream of an opened file. It shares ownership of the parsed file, so it stays usable after
// the ReadingFile it came from is released.
class ReadingStream final : public AviStream {
public:
    // nStream must be a valid index into the layout's streams, as it is used without a bounds
    // check; GetStream passes only such indices.
    ReadingStream(OpenedAviPtr file, std::size_t nStream) : m_file(std::move(file)), m_nStream(nStream) {}

    HRESULT Info(AVISTREAMINFOA* psi, LONG lSize) override
    {
        const AviStreamLayout& stream = m_file->layout.streams[m_nStream];
        const AviStreamHeader& h = stream.header;
        AVISTREAMINFOA info{};
        CopySharedStreamFields(info, h);
        info.dwLength = StreamLength(stream);
        info.dwSuggestedBufferSize = h.dwSuggestedBufferSize;
        info.dwSampleSize = h.dwSampleSize;
        SetRect(&info.rcFrame, h.rcLeft, h.rcTop, h.rcRight, h.rcBottom);
        // The structure starts zeroed and at most size - 1 bytes are copied, so the name ends in a
        // zero even when it is cut.
        std::memcpy(info.szName, stream.strName.data(), std::min(stream.strName.size(), sizeof(info.szName) - 1));
        CopyOut(info, psi, lSize);
        return AVIERR_OK;
    }

    // With a null pFormat only the record's size is returned. Otherwise *pcbFormat is the buffer's
    // size on entry and the bytes copied on return; a short buffer gets the start of the record
    // and still AVIERR_OK.
    HRESULT ReadFormat(LONG lPos, void* pFormat, LONG* pcbFormat) override
    {
        const FileSpan& strf = Layout().format;
        // The size limit is tested before the 64-bit size is narrowed to LONG below.
        if (lPos != 0 || strf.Size() > std::uint64_t(kMostFormatBytes)) {
            SetFailure(lPos != 0 ? "the stream has one format, at its start" : "the stream's format record is too large");
            return AVIERR_BADPARAM;
        }
        const LONG cbFormat = LONG(strf.Size());
        if (pFormat) {
            const LONG cbCopied = std::min(cbFormat, *pcbFormat);
            if (!strf.Copy(strf.Begin(), pFormat, std::size_t(cbCopied))) {
                SetFailure("the stream's format record cannot be read");
                return AVIERR_FILEREAD;
            }
            *pcbFormat = cbCopied;
            return AVIERR_OK;
        }
        *pcbFormat = cbFormat;
        return AVIERR_OK;
    }

    // A video sample, one a call, as the file stores it: a codec's data, or a frame's rows.
    HRESULT Read(LONG lStart, LONG /*lSamples*/, void* pBuffer, LONG cbBuffer, LONG* plBytes, LONG* plSamples) override
    {
        const AviStreamLayout& stream = Layout();
        if (!IsVideo(stream)) {
            SetFailure("only a video stream's samples are read one by one");
            return AVIERR_UNSUPPORTED;
        }
        // A negative lStart becomes a huge unsigned value and is refused by this same test. The
        // message counts from one, so position 0 is reported as sample 1.
        if (std::size_t(lStart) >= stream.samples.size()) {
            SetFailure("the stream holds no sample " + std::to_string(lStart + 1LL));
            return AVIERR_BADPARAM;
        }
        const AviSample& sample = stream.samples[std::size_t(lStart)];
        if (sample.nSize > std::uint32_t(LONG_MAX))
            return AVIERR_BADSIZE;
        // The counts are filled in before the buffer is looked at, so a call with a null buffer
        // serves to ask for the sample's size.
        if (plBytes)
            *plBytes = LONG(sample.nSize);
        if (plSamples)
            *plSamples = 1;
        if (!pBuffer)
            return AVIERR_OK;
        // Nothing is copied in part: a buffer that is too small gets no bytes, and both counts go
        // back to zero.
        if (cbBuffer < LONG(sample.nSize)) {
            if (plBytes)
                *plBytes = 0;
            if (plSamples)
                *plSamples = 0;
            return AVIERR_BUFFERTOOSMALL;
        }
        // An empty sample succeeds without touching the file.
        if (sample.nSize > 0 && !m_file->input->ReadAt(sample.nOffset, pBuffer, sample.nSize))
            return AVIERR_FILEREAD;
        return AVIERR_OK;
    }

    // Returns the position of a matching sample, lPos itself included, or -1. FIND_NEXT searches
    // forward; without it the search runs backward.
    LONG FindSample(LONG lPos, LONG lFlags) override
    {
        const std::vector<AviSample>& samples = Layout().samples;
        const bool bKey = (lFlags & FIND_KEY) != 0;
        // Without FIND_KEY, a match is any sample that holds data, so empty entries are stepped
        // over.
        const auto found = [&](std::size_t i) { return bKey ? samples[i].bKey : samples[i].nSize > 0; };
        if (lPos < 0 || samples.empty())
            return -1;
        if (lFlags & FIND_NEXT) {
            for (std::size_t i = std::size_t(lPos); i < samples.size(); ++i) {
                if (found(i))
                    return LONG(i);
            }
            return -1;
        }
        // A position past the end starts at the last sample: with 10 samples and lPos 25, i starts
        // at 10 and the first one tested is 9. Decrementing inside the condition lets the unsigned
        // index reach 0 and stop.
        for (std::size_t i = std::min(std::size_t(lPos), samples.size() - 1) + 1; i-- > 0;) {
            if (found(i))
                return LONG(i);
        }
        return -1;
    }

    PGETFRAME OpenGetFrame(const BITMAPINFOHEADER* pbiWanted) override
    {
        // Only the decoder's own format is offered; a caller asking for another gets none.
        if (pbiWanted) {
            SetFailure("only the decoder's own frame format is offered");
            return nullptr;
        }
        if (!IsVideo(m_file->layout.streams[m_nStream])) {
            SetFailure("the stream is not a video stream");
            return nullptr;
        }
        // Running out of memory is caught here, so the caller sees a null pointer and not an
        // exception.
        GetFrame* pGetFrame = nullptr;
        try {
            pGetFrame = OpenFrameSource(m_file, m_nStream);
        } catch (const std::bad_alloc&) {
            SetFailure("there is not enough memory for the decoder");
        }
        if (!pGetFrame)
            SetFailure("the video's frames cannot be decoded");
        return pGetFrame;
    }

private:
    const AviStreamLayout& Layout() const { return m_file->layout.streams[m_nStream]; }

    OpenedAviPtr m_file;
    std::size_t m_nStream;
};

// The file as a whole. It only hands out facts from the parsed layout, and each stream it creates
// takes its own share of the opened file.
class ReadingFile final : public AviFile {
public:
    explicit ReadingFile(OpenedAviPtr file) : m_file(std::move(file)) {}

    HRESULT Info(AVIFILEINFOA* pfi, LONG lSize) override
    {
        const AviLayout& layout = m_file->layout;
        const AviMainHeader& h = layout.mainHeader;
        AVIFILEINFOA info{};
        info.dwMaxBytesPerSec = h.dwMaxBytesPerSec;
        info.dwFlags = h.dwFlags;
        info.dwCaps = kFileCapsCanRead;
        info.dwStreams = DWORD(layout.streams.size());
        info.dwSuggestedBufferSize = h.dwSuggestedBufferSize;
        info.dwWidth = h.dwWidth;
        info.dwHeight = h.dwHeight;
        // The length is the first video stream's frame count, so that an audio track running
        // longer than the video does not make the caller ask for frames that do not exist.
        auto itVideo = std::find_if(layout.streams.begin(), layout.streams.end(), IsVideo);
        if (itVideo != layout.streams.end()) {
            info.dwScale = itVideo->header.dwScale;
            info.dwRate = itVideo->header.dwRate;
            info.dwLength = StreamLength(*itVideo);
            // True for a video stream without samples as well, so an empty one is also reported as
            // all key frames.
            const bool bAllKeys = std::all_of(itVideo->samples.begin(), itVideo->samples.end(),
                                              [](const AviSample& s) { return s.bKey; });
            if (bAllKeys)
                info.dwCaps |= kFileCapsAllKeyFrames;
        } else {
            // With no video stream, the length is that of the longest stream, each measured in its
            // own units.
            for (const AviStreamLayout& stream : layout.streams)
                info.dwLength = std::max(info.dwLength, StreamLength(stream));
        }
        std::memcpy(info.szFileType, kFileType, sizeof(kFileType));
        CopyOut(info, pfi, lSize);
        return AVIERR_OK;
    }

    // lParam counts from zero among the streams of the wanted type, and a type of 0 matches every
    // stream. In a file with video, audio, audio, asking for audio with lParam 1 gives stream 2.
    HRESULT GetStream(PAVISTREAM* ppavi, DWORD fccType, LONG lParam) override
    {
        LONG nSeen = 0;
        const auto& streams = m_file->layout.streams;
        for (std::size_t i = 0; i < streams.size(); ++i) {
            if (fccType != 0 && streams[i].header.fccType != fccType)
                continue;
            // The counter moves on only for streams that passed the type test.
            if (nSeen++ == lParam) {
                *ppavi = new (std::nothrow) ReadingStream(m_file, i);
                return *ppavi ? AVIERR_OK : AVIERR_MEMORY;
            }
        }
        if (m_file->layout.bHeaderCut)
            SetFailure("the file ends inside its header");
        else if (fccType == streamtypeVIDEO && lParam == 0)
            SetFailure(streams.empty() ? "the file describes no streams" : "the file holds no video stream");
        return AVIERR_NODATA;
    }

    const AviLayout& Layout() const { return m_file->layout; }

private:
    OpenedAviPtr m_file;
};

// Opens and parses the file, setting *ppfile only on success; on any earlier return the shared
// object goes away by itself.
HRESULT OpenParsed(const char* pszFile, PAVIFILE* ppfile)
{
    // Input and layout live in one shared object because the layout's spans refer to the input's
    // file and must not outlive it.
    auto pOpened = std::make_shared<OpenedAvi>();
    pOpened->input = InputFile::Open(pszFile);
    if (!pOpened->input)
        return AVIERR_FILEOPEN;
    const HRESULT hr = ParseAvi(pOpened->File(), &pOpened->layout);
    if (hr != AVIERR_OK)
        return hr;
    *ppfile = new ReadingFile(std::move(pOpened));
    return AVIERR_OK;
}

} // namespace

HRESULT OpenForRead(PAVIFILE* ppfile, const char* pszFile)
{
    // The allocations made while opening and parsing can throw, and this turns running out of
    // memory into a result code.
    try {
        return OpenParsed(pszFile, ppfile);
    } catch (const std::bad_alloc&) {
        return AVIERR_MEMORY;
    }
}

DWORD HeaderFrameCount(PAVIFILE pfile)
{
    // The cast gives null for a null pointer and for a file created for writing, and both count as
    // having no frames named.
    const auto* pReading = dynamic_cast<const ReadingFile*>(pfile);
    if (!pReading)
        return 0;
    const AviLayout& layout = pReading->Layout();
    auto itVideo = std::find_if(layout.streams.begin(), layout.streams.end(), IsVideo);
    if (itVideo == layout.streams.end())
        return 0;
    // The larger count wins: a stream header saying 1000 and an OpenDML total of 2500 give 2500,
    // while a total of 0 leaves the header's figure in force.
    return layout.bHasDmlh ? std::max(itVideo->header.dwLength, layout.nDmlTotalFrames) : itVideo->header.dwLength;
}

// Fills *pCodec only when the format could be read; on false it is left untouched.
bool FirstVideoCodec(PAVIFILE pfile, VideoCodec* pCodec)
{
    const auto* pReading = dynamic_cast<const ReadingFile*>(pfile);
    if (!pReading)
        return false;
    const AviLayout& layout = pReading->Layout();
    auto itVideo = std::find_if(layout.streams.begin(), layout.streams.end(), IsVideo);
    VideoFormat format;
    if (itVideo == layout.streams.end() || !ReadVideoFormat(*itVideo, &format))
        return false;
    pCodec->nFourcc = format.nFourcc;
    pCodec->nBitCount = format.header.biBitCount;
    pCodec->strName.clear();
    if (IsRgbCompression(format.nFourcc) || RawYuvForFourcc(format.nFourcc).format != AV_PIX_FMT_NONE) {
        pCodec->strName = avcodec_get_name(AV_CODEC_ID_RAWVIDEO);
        return true;
    }
    // The stream header's handler speaks when the format's tag names no codec, as in decoding.
    AVCodecID id = CodecForFourcc(format.nFourcc);
    // Only the name comes from the handler here; nFourcc still reports the format's own tag.
    if (id == AV_CODEC_ID_NONE)
        id = CodecForFourcc(itVideo->header.fccHandler);
    if (id != AV_CODEC_ID_NONE)
        pCodec->strName = avcodec_get_name(id);
    // An unknown codec is still a success: the FourCC and bit count are set and the name stays
    // empty.
    return true;
}

} // namespace avifile
