#include "tools/mendo-batch/batchjoin.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "codecs/codectable.h"
#include "platform/avifile/aviwrite.h"
#include "platform/avifile/vfw.h"
#include "platform/win32/msgbox.h"
#include "system/failure.h"
#include "tools/mendo-batch/batchprogress.h"
#include "tools/mendo-batch/batchrun.h"

namespace {

constexpr WORD kRawBitCount = 24;

void ShowError(const std::string& strText)
{
    MessageBoxA(nullptr, ("Error: " + strText).c_str(), "Error", MB_OK | MB_ICONERROR);
}

// "name: " and the AVI services' reason for their last failure, or strFallback.
std::string LibraryReason(const std::string& strName, const char* pszFallback)
{
    const char* pszWhy = AVIGetLastReason();
    return avifile::QuotedName(strName) + ": " + (*pszWhy ? pszWhy : pszFallback);
}

// The AVI library for the length of the join.
class CLibrary {
public:
    CLibrary() { AVIFileInit(); }
    ~CLibrary() { AVIFileExit(); }
    CLibrary(const CLibrary&) = delete;
    CLibrary& operator=(const CLibrary&) = delete;
};

// One part opened for reading: its file and its video stream.
class CPart {
public:
    CPart() = default;
    ~CPart() { Close(); }
    CPart(const CPart&) = delete;
    CPart& operator=(const CPart&) = delete;

    // False, with the box shown, when the part cannot be read or is not one the join takes.
    bool Open(const std::string& strName);
    void Close();

    const std::string& Name() const { return m_strName; }
    const AVISTREAMINFOA& Info() const { return m_info; }
    const std::vector<BYTE>& Format() const { return m_format; }
    const BITMAPINFOHEADER& Header() const { return *reinterpret_cast<const BITMAPINFOHEADER*>(m_format.data()); }
    PAVISTREAM Stream() const { return m_pStream; }
    bool Compressed() const { return Header().biCompression != BI_RGB; }

private:
    bool Fail(const std::string& strText)
    {
        Close();
        ShowError(strText);
        return false;
    }
    bool CheckKind();

    std::string m_strName;
    PAVIFILE m_pFile = nullptr;
    PAVISTREAM m_pStream = nullptr;
    AVISTREAMINFOA m_info{};
    std::vector<BYTE> m_format;
};

bool CPart::Open(const std::string& strName)
{
    m_strName = strName;
    if (AVIFileOpenA(&m_pFile, strName.c_str(), OF_READ, nullptr) != AVIERR_OK) {
        m_pFile = nullptr;
        return Fail("AviFileOpenRead: " + LibraryReason(strName, "it cannot be opened"));
    }
    if (AVIFileGetStream(m_pFile, &m_pStream, streamtypeVIDEO, 0) != AVIERR_OK) {
        m_pStream = nullptr;
        return Fail("AVIFileGetStream: " + LibraryReason(strName, "the file holds no video stream"));
    }
    LONG cbFormat = 0;
    if (AVIStreamInfoA(m_pStream, &m_info, sizeof(m_info)) != AVIERR_OK ||
        AVIStreamReadFormat(m_pStream, 0, nullptr, &cbFormat) != AVIERR_OK ||
        cbFormat < LONG(sizeof(BITMAPINFOHEADER)))
        return Fail("AVIStreamReadFormat: " + LibraryReason(strName, "its video's format cannot be read"));
    m_format.resize(std::size_t(cbFormat));
    if (AVIStreamReadFormat(m_pStream, 0, m_format.data(), &cbFormat) != AVIERR_OK ||
        cbFormat != LONG(m_format.size()))
        return Fail("AVIStreamReadFormat: " + LibraryReason(strName, "its video's format cannot be read"));
    return CheckKind();
}

// What the join takes: the forms mendo-batch writes, frames that a part begins with a key frame
// of, at a rate.
bool CPart::CheckKind()
{
    const BITMAPINFOHEADER& bih = Header();
    const bool bRaw = bih.biCompression == BI_RGB && bih.biBitCount == kRawBitCount;
    const avifile::SCodecInfo* pCodec = avifile::FindCodecByHandler(bih.biCompression);
    if (!bRaw && !(pCodec && pCodec->pszEncoder))
        return Fail("--join: " + avifile::QuotedName(m_strName) + ": its video is not one that mendo-batch writes (" +
                    avifile::CodecList(&avifile::SCodecInfo::pszTitle, " or ") + ")");
    if (m_info.dwLength == 0)
        return Fail("--join: " + avifile::QuotedName(m_strName) + ": the video holds no frames");
    if (m_info.dwRate == 0 || m_info.dwScale == 0)
        return Fail("--join: " + avifile::QuotedName(m_strName) + ": its header gives no frame rate");
    if (!AVIStreamIsKeyFrame(m_pStream, 0))
        return Fail("--join: " + avifile::QuotedName(m_strName) +
                    ": its first frame is not a key frame, so no part can begin with it");
    return true;
}

void CPart::Close()
{
    if (m_pStream)
        AVIStreamRelease(m_pStream);
    m_pStream = nullptr;
    if (m_pFile)
        AVIFileRelease(m_pFile);
    m_pFile = nullptr;
}

std::string RateText(const AVISTREAMINFOA& info)
{
    return std::to_string(info.dwRate) + "/" + std::to_string(info.dwScale);
}

// A part whose frames could not follow the first part's in one stream: another size, codec, codec
// data or rate.
bool Matches(const CPart& first, const CPart& part)
{
    const std::string strPart = avifile::QuotedName(part.Name()), strFirst = avifile::QuotedName(first.Name());
    if (part.Format() != first.Format()) {
        const BITMAPINFOHEADER &a = first.Header(), &b = part.Header();
        const bool bSize = a.biWidth != b.biWidth || a.biHeight != b.biHeight;
        ShowError("--join: " + strPart + ": its frames are not in the form of " + strFirst + "'s (" +
                  (bSize ? std::to_string(b.biWidth) + "x" + std::to_string(b.biHeight) + " against " +
                               std::to_string(a.biWidth) + "x" + std::to_string(a.biHeight)
                         : "another codec, or other codec settings") +
                  ")");
        return false;
    }
    if (part.Info().dwRate != first.Info().dwRate || part.Info().dwScale != first.Info().dwScale) {
        ShowError("--join: " + strPart + ": its frame rate, " + RateText(part.Info()) + ", is not " + strFirst +
                  "'s, " + RateText(first.Info()));
        return false;
    }
    return true;
}

// The joined file, written as the parts' samples come.
class CJoinedFile {
public:
    // bMayReplace false: the joined file takes its name only where no file has it.
    CJoinedFile(std::string strName, bool bMayReplace) : m_strName(std::move(strName)), m_bMayReplace(bMayReplace) {}
    ~CJoinedFile() { Abandon(); }
    CJoinedFile(const CJoinedFile&) = delete;
    CJoinedFile& operator=(const CJoinedFile&) = delete;

    bool Open();
    // The stream of the first part's form; dwSuggestedBufferSize the largest any part asked.
    bool Start(const CPart& first, DWORD dwSuggestedBufferSize);
    // Copies every sample of part, in order, counting each on progress.
    bool Append(const CPart& part, CBatchProgress& progress);
    bool Complete();
    void Abandon();

private:
    bool Fail(const std::string& strText)
    {
        Abandon();
        ShowError(strText);
        return false;
    }

    std::string m_strName;
    const bool m_bMayReplace;
    PAVIFILE m_pFile = nullptr;
    PAVISTREAM m_pStream = nullptr;
    LONG m_nSamples = 0;
    std::vector<BYTE> m_sample;
};

bool CJoinedFile::Open()
{
    const UINT uMode = OF_WRITE | OF_CREATE | (m_bMayReplace ? 0 : OF_NOREPLACE);
    if (AVIFileOpenA(&m_pFile, m_strName.c_str(), uMode, nullptr) != AVIERR_OK) {
        m_pFile = nullptr;
        return Fail("AVIFileOpenWrite: " + LibraryReason(m_strName, "it cannot be created"));
    }
    return true;
}

bool CJoinedFile::Start(const CPart& first, DWORD dwSuggestedBufferSize)
{
    // The stream is described as a run over the whole video describes it, so that the joined
    // file is the one that run writes.
    const BITMAPINFOHEADER& bih = first.Header();
    AVISTREAMINFOA info{};
    info.fccType = streamtypeVIDEO;
    info.fccHandler = first.Compressed() ? bih.biCompression : 0;
    info.dwScale = first.Info().dwScale;
    info.dwRate = first.Info().dwRate;
    info.dwSuggestedBufferSize = dwSuggestedBufferSize;
    SetRect(&info.rcFrame, 0, 0, int(bih.biWidth), int(bih.biHeight));
    if (AVIFileCreateStreamA(m_pFile, &m_pStream, &info) != AVIERR_OK) {
        m_pStream = nullptr;
        return Fail("AVIFileCreateStream: " + LibraryReason(m_strName, "its video stream cannot be created"));
    }
    std::vector<BYTE> format = first.Format();
    if (AVIStreamSetFormat(m_pStream, 0, format.data(), LONG(format.size())) != AVIERR_OK)
        return Fail("AVIStreamSetFormat: " + LibraryReason(m_strName, "the frames' format cannot be written"));
    return true;
}

bool CJoinedFile::Append(const CPart& part, CBatchProgress& progress)
{
    for (LONG i = 0; i < LONG(part.Info().dwLength); ++i) {
        LONG cbSample = 0;
        if (AVIStreamRead(part.Stream(), i, 1, nullptr, 0, &cbSample, nullptr) != AVIERR_OK)
            return Fail("AVIStreamRead: " + LibraryReason(part.Name(), ("frame " + std::to_string(i + 1) +
                                                                         " cannot be read").c_str()));
        if (m_sample.size() < std::size_t(cbSample))
            m_sample.resize(std::size_t(cbSample));
        if (AVIStreamRead(part.Stream(), i, 1, m_sample.data(), cbSample, &cbSample, nullptr) != AVIERR_OK)
            return Fail("AVIStreamRead: " + LibraryReason(part.Name(), ("frame " + std::to_string(i + 1) +
                                                                         " cannot be read").c_str()));
        const DWORD dwFlags = AVIStreamIsKeyFrame(part.Stream(), i) ? AVIIF_KEYFRAME : 0;
        if (AVIStreamWrite(m_pStream, m_nSamples, 1, m_sample.data(), cbSample, dwFlags, nullptr, nullptr) !=
            AVIERR_OK)
            return Fail("AVIStreamWrite: " + LibraryReason(m_strName, ("frame " + std::to_string(m_nSamples + 1) +
                                                                        " cannot be written").c_str()));
        ++m_nSamples;
        progress.Update(std::size_t(m_nSamples));
    }
    return true;
}

bool CJoinedFile::Complete()
{
    AVIStreamRelease(m_pStream);
    m_pStream = nullptr;
    const HRESULT hr = avifile::ReleaseAndComplete(m_pFile);
    m_pFile = nullptr;
    if (hr == AVIERR_FILEWRITE) {
        // The last bytes go out only now: a full disk then reads as it does at any frame.
        ShowError("AVIStreamWrite: " + LibraryReason(m_strName, "it cannot be written"));
        return false;
    }
    if (hr != AVIERR_OK) {
        ShowError("AVIFileRelease: " + LibraryReason(m_strName, "it cannot be completed"));
        return false;
    }
    return true;
}

void CJoinedFile::Abandon()
{
    if (m_pFile)
        avifile::AbandonWrite(m_pFile);
    if (m_pStream)
        AVIStreamRelease(m_pStream);
    m_pStream = nullptr;
    if (m_pFile)
        AVIFileRelease(m_pFile);
    m_pFile = nullptr;
}

// Every part is read through before the output is made: a part that does not fit the others is
// found before anything is written. The parts are opened again one at a time to be copied, so
// that any number of them can be joined.
bool Join(const CBatchArgs& args, bool bMayReplace, CBatchProgress& progress)
{
    CPart first;
    if (!first.Open(args.parts.front()))
        return false;
    DWORD dwSuggested = first.Info().dwSuggestedBufferSize;
    std::uint64_t nFrames = first.Info().dwLength;
    for (std::size_t i = 1; i < args.parts.size(); ++i) {
        CPart part;
        if (!part.Open(args.parts[i]) || !Matches(first, part))
            return false;
        dwSuggested = std::max(dwSuggested, part.Info().dwSuggestedBufferSize);
        nFrames += part.Info().dwLength;
    }
    if (nFrames > std::uint64_t(LONG_MAX)) {
        ShowError("--join: the parts hold more frames than one AVI stream can");
        return false;
    }
    CJoinedFile out(args.strOutput, bMayReplace);
    if (!out.Open() || !out.Start(first, dwSuggested))
        return false;
    progress.Start(avifile::QuotedName(args.strOutput), std::size_t(nFrames));
    if (!out.Append(first, progress))
        return false;
    first.Close();
    for (std::size_t i = 1; i < args.parts.size(); ++i) {
        CPart part;
        // Checked again: a part may have been replaced since.
        if (!part.Open(args.parts[i]) || !Matches(first, part) || !out.Append(part, progress))
            return false;
    }
    progress.Finish();
    return out.Complete();
}

} // namespace

int RunJoin(const CBatchArgs& args)
{
    CLibrary library;
    return RunWriting(args, args.strOutput, args.parts, [&args](bool bMayReplace, CBatchProgress& progress) {
        return Join(args, bMayReplace, progress);
    });
}
