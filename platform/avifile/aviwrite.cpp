// The objects behind a file created for writing: the file, its one video stream, and the
// compressing stream over it: the 'DIB ' handler, which stores the frames as they are, or one of
// the lossless encoders.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <memory>
#include <new>

#include "platform/avifile/aviwrite.h"
#include "codecs/encoder.h"
#include "container/muxer.h"
#include "files/outputfile.h"
#include "files/savetarget.h"
#include "platform/avifile/objects.h"
#include "system/failure.h"

namespace avifile {
namespace {

// Why a write was refused or failed, for the user.
std::string WriteFailureText(HRESULT hr, int nErrno)
{
    switch (hr) {
    case AVIERR_FILEWRITE: return "it cannot be written: " + WriteErrnoText(nErrno ? nErrno : EIO);
    case AVIERR_MEMORY: return "there is not enough memory to write it";
    case AVIERR_BADPARAM: return "its frames were not given one at a time, in order";
    default: return "its frames are in a form that cannot be written";
    }
}

class WriteFile final : public AviFile {
public:
    explicit WriteFile(std::unique_ptr<ReplaceTarget> pTarget)
        : m_pTarget(std::move(pTarget)), m_out(m_pTarget->Fd()), m_muxer(m_out),
          m_nUncaught(std::uncaught_exceptions())
    {
    }

    HRESULT Info(AVIFILEINFOA* pfi, LONG lSize) override;
    HRESULT CreateStream(PAVISTREAM* ppavi, const AVISTREAMINFOA* psi) override;

    // What the streams do, in one place: any refused or failed write spoils the file, which is
    // then removed rather than put in the target's place.
    HRESULT SetFormat(LONG lPos, const void* pFormat, LONG cbFormat);
    HRESULT Write(LONG lStart, LONG lSamples, const void* pBuffer, LONG cbBuffer, bool bKey, LONG* plSampWritten,
                  LONG* plBytesWritten);
    // Appends one sample, wherever the stream stands: an encoder's samples may come later than
    // the frames they hold.
    HRESULT Append(const void* pBuffer, DWORD cbBuffer, bool bKey);
    AVISTREAMINFOA StreamInfo() const { return m_muxer.StreamInfo(); }
    DWORD Samples() const { return m_muxer.Samples(); }

    // The file is removed, not completed, when the last reference goes.
    void Abandon() { m_bSpoilt = true; }
    bool Spoilt() const { return m_bSpoilt; }
    // Refuses the write that was asked: the file is spoilt, with the reason for the user.
    HRESULT Spoil(HRESULT hr)
    {
        m_bSpoilt = true;
        SetFailure(WriteFailureText(hr, m_out.Error()));
        return hr;
    }
    // A failure after the last write the caller made (the samples an encoder still held): no call
    // reports it but the completion, which fails with this reason.
    void FailLate()
    {
        if (m_strLateFailure.empty())
            m_strLateFailure = HasFailure() ? Failure() : WriteFailureText(AVIERR_FILEWRITE, m_out.Error());
        m_bSpoilt = true;
    }

    // Whether an exception that came after the file was created is unwinding the caller.
    bool Unwinding() const { return std::uncaught_exceptions() > m_nUncaught; }

    // The completion's result goes to *phr when the last reference goes.
    void ReportCompletionTo(HRESULT* phr) { m_phrCompletion = phr; }

protected:
    void OnFinalRelease() override;

private:
    HRESULT Complete();

    std::unique_ptr<ReplaceTarget> m_pTarget;
    ChunkWriter m_out;
    AviMuxer m_muxer;
    bool m_bStreamCreated = false;
    bool m_bSpoilt = false;
    std::string m_strLateFailure;
    HRESULT* m_phrCompletion = nullptr;
    // Exceptions on their way when the file was created: one more at the last release means
    // the caller is unwinding out of its save.
    const int m_nUncaught;
};

// The stream created in the file. It holds a reference to the file, so the file is completed
// only when the streams are gone too.
class WriteStream final : public AviStream {
public:
    // fccHandler: the codec whose samples the caller writes as they are, already compressed
    // (another file's samples copied); 0 for a stream of uncompressed frames.
    WriteStream(WriteFile* pFile, DWORD fccHandler) : m_pFile(pFile), m_fccHandler(fccHandler) { m_pFile->AddRef(); }
    ~WriteStream() override { m_pFile->Release(); }

    HRESULT Info(AVISTREAMINFOA* psi, LONG lSize) override;
    // Frames come here uncompressed; a codec's format comes from its encoder, or from a stream
    // that was created to take that codec's samples as they are.
    HRESULT SetFormat(LONG lPos, const void* pFormat, LONG cbFormat) override
    {
        BITMAPINFOHEADER bih{};
        if (cbFormat >= LONG(sizeof(bih)))
            std::memcpy(&bih, pFormat, sizeof(bih));
        if (bih.biCompression != BI_RGB && (m_fccHandler == 0 || bih.biCompression != m_fccHandler))
            return m_pFile->Spoil(AVIERR_BADFORMAT);
        m_bCompressed = bih.biCompression != BI_RGB;
        return m_pFile->SetFormat(lPos, pFormat, cbFormat);
    }
    // Every uncompressed frame stands alone, so every such sample is indexed as a key frame
    // whatever the flags say; a compressed sample is one when the flags say so.
    HRESULT Write(LONG lStart, LONG lSamples, const void* pBuffer, LONG cbBuffer, DWORD dwFlags,
                  LONG* plSampWritten, LONG* plBytesWritten) override
    {
        const bool bKey = !m_bCompressed || (dwFlags & AVIIF_KEYFRAME) != 0;
        return m_pFile->Write(lStart, lSamples, pBuffer, cbBuffer, bKey, plSampWritten, plBytesWritten);
    }
    HRESULT MakeCompressed(PAVISTREAM* ppavi, const AVICOMPRESSOPTIONS* pOptions) override;

    WriteFile* File() const { return m_pFile; }

private:
    WriteFile* m_pFile;
    const DWORD m_fccHandler;
    bool m_bCompressed = false;
};

// The 'DIB ' compressor: uncompressed device-independent bitmaps, handed on unchanged.
class DibStream final : public AviStream {
public:
    explicit DibStream(WriteStream* pSource) : m_pSource(pSource) { m_pSource->AddRef(); }
    ~DibStream() override { m_pSource->Release(); }

    HRESULT Info(AVISTREAMINFOA* psi, LONG lSize) override { return m_pSource->Info(psi, lSize); }
    HRESULT SetFormat(LONG lPos, const void* pFormat, LONG cbFormat) override
    {
        return m_pSource->SetFormat(lPos, pFormat, cbFormat);
    }
    HRESULT Write(LONG lStart, LONG lSamples, const void* pBuffer, LONG cbBuffer, DWORD dwFlags, LONG* plSampWritten,
                  LONG* plBytesWritten) override
    {
        return m_pSource->Write(lStart, lSamples, pBuffer, cbBuffer, dwFlags, plSampWritten, plBytesWritten);
    }

private:
    WriteStream* m_pSource;
};

// A lossless encoder's compressor: it takes the uncompressed format and frames the caller has,
// and gives the file the encoder's format and samples. The samples the encoder still holds go
// to the file when the compressor is released, before the file can be completed.
class EncodeStream final : public AviStream {
public:
    EncodeStream(WriteStream* pSource, DWORD fccHandler) : m_pSource(pSource), m_fccHandler(fccHandler)
    {
        m_pSource->AddRef();
    }
    ~EncodeStream() override
    {
        WriteFile& file = *m_pSource->File();
        if (m_pEncoder && !file.Spoilt() && !file.Unwinding() && !m_pEncoder->Flush(Sink()))
            file.FailLate();
        m_pEncoder.reset();
        m_pSource->Release();
    }

    HRESULT Info(AVISTREAMINFOA* psi, LONG lSize) override { return m_pSource->Info(psi, lSize); }
    HRESULT SetFormat(LONG lPos, const void* pFormat, LONG cbFormat) override;
    HRESULT Write(LONG lStart, LONG lSamples, const void* pBuffer, LONG cbBuffer, DWORD dwFlags, LONG* plSampWritten,
                  LONG* plBytesWritten) override;

private:
    PictureEncoder::SampleSink Sink()
    {
        return [this](const BYTE* pData, DWORD cb, bool bKey) {
            return m_pSource->File()->Append(pData, cb, bKey) == AVIERR_OK;
        };
    }

    WriteStream* m_pSource;
    const DWORD m_fccHandler;
    std::unique_ptr<PictureEncoder> m_pEncoder;
    DWORD m_nFrameBytes = 0;
    DWORD m_nFrames = 0;  // frames given to the encoder
};

HRESULT EncodeStream::SetFormat(LONG lPos, const void* pFormat, LONG cbFormat)
{
    WriteFile& file = *m_pSource->File();
    if (m_pEncoder || lPos != 0 || cbFormat < LONG(sizeof(BITMAPINFOHEADER)))
        return file.Spoil(AVIERR_UNSUPPORTED);
    BITMAPINFOHEADER bih;
    std::memcpy(&bih, pFormat, sizeof(bih));
    m_pEncoder = PictureEncoder::Open(m_fccHandler, bih);
    if (!m_pEncoder)
        return file.Spoil(AVIERR_COMPRESSOR);
    m_nFrameBytes = DWORD((std::uint64_t(bih.biWidth) * 3 + 3) / 4 * 4 * std::uint64_t(bih.biHeight));
    const std::vector<BYTE>& format = m_pEncoder->Format();
    return file.SetFormat(lPos, format.data(), LONG(format.size()));
}

HRESULT EncodeStream::Write(LONG lStart, LONG lSamples, const void* pBuffer, LONG cbBuffer, DWORD /*dwFlags*/,
                            LONG* plSampWritten, LONG* plBytesWritten)
{
    if (plSampWritten)
        *plSampWritten = 0;
    if (plBytesWritten)
        *plBytesWritten = 0;
    WriteFile& file = *m_pSource->File();
    if (file.Spoilt()) {
        SetFailure("an earlier write to it failed");
        return AVIERR_FILEWRITE;
    }
    if (!m_pEncoder)
        return file.Spoil(AVIERR_UNSUPPORTED);
    if (lSamples != 1 || lStart < 0 || DWORD(lStart) != m_nFrames)
        return file.Spoil(AVIERR_BADPARAM);
    if (cbBuffer < 0 || DWORD(cbBuffer) != m_nFrameBytes)
        return file.Spoil(AVIERR_BADSIZE);
    bool bOk;
    try {
        bOk = m_pEncoder->Encode(static_cast<const BYTE*>(pBuffer), Sink());
    } catch (const std::exception&) {
        return file.Spoil(AVIERR_MEMORY);
    }
    if (!bOk)
        return file.Spoilt() ? AVIERR_FILEWRITE : file.Spoil(AVIERR_COMPRESSOR);
    ++m_nFrames;
    if (plSampWritten)
        *plSampWritten = 1;
    if (plBytesWritten)
        *plBytesWritten = cbBuffer;
    return AVIERR_OK;
}

void CopyInfo(void* pDst, LONG lSize, const void* pSrc, std::size_t nSrc)
{
    std::memset(pDst, 0, std::size_t(lSize));
    std::memcpy(pDst, pSrc, std::min(std::size_t(lSize), nSrc));
}

HRESULT WriteFile::Info(AVIFILEINFOA* pfi, LONG lSize)
{
    const AVIFILEINFOA info = m_muxer.FileInfo();
    CopyInfo(pfi, lSize, &info, sizeof(info));
    return AVIERR_OK;
}

HRESULT WriteFile::CreateStream(PAVISTREAM* ppavi, const AVISTREAMINFOA* psi)
{
    if (m_bStreamCreated)
        return AVIERR_UNSUPPORTED;
    const HRESULT hr = m_muxer.SetStreamInfo(*psi);
    if (hr != AVIERR_OK)
        return hr;
    auto* pStream = new (std::nothrow) WriteStream(this, psi->fccHandler);
    if (!pStream)
        return AVIERR_MEMORY;
    m_bStreamCreated = true;
    *ppavi = pStream;
    return AVIERR_OK;
}

HRESULT WriteFile::SetFormat(LONG lPos, const void* pFormat, LONG cbFormat)
{
    if (m_bSpoilt) {
        SetFailure("an earlier write to it failed");
        return AVIERR_FILEWRITE;
    }
    if (lPos != 0)
        return Spoil(AVIERR_UNSUPPORTED);
    const HRESULT hr = m_muxer.SetFormat(pFormat, cbFormat);
    return hr == AVIERR_OK ? hr : Spoil(hr);
}

HRESULT WriteFile::Write(LONG lStart, LONG lSamples, const void* pBuffer, LONG cbBuffer, bool bKey,
                         LONG* plSampWritten, LONG* plBytesWritten)
{
    if (plSampWritten)
        *plSampWritten = 0;
    if (plBytesWritten)
        *plBytesWritten = 0;
    if (m_bSpoilt) {
        SetFailure("an earlier write to it failed");
        return AVIERR_FILEWRITE;
    }
    // Samples are appended: one frame per call, at the next position.
    if (lSamples != 1 || lStart < 0 || DWORD(lStart) != m_muxer.Samples())
        return Spoil(AVIERR_BADPARAM);
    const HRESULT hr = Append(pBuffer, DWORD(cbBuffer), bKey);
    if (hr != AVIERR_OK)
        return hr;
    if (plSampWritten)
        *plSampWritten = 1;
    if (plBytesWritten)
        *plBytesWritten = cbBuffer;
    return AVIERR_OK;
}

HRESULT WriteFile::Append(const void* pBuffer, DWORD cbBuffer, bool bKey)
{
    if (m_bSpoilt)
        return AVIERR_FILEWRITE;
    HRESULT hr;
    try {
        hr = m_muxer.WriteSample(pBuffer, cbBuffer, bKey);
    } catch (const std::exception&) {
        // Memory, or a thread the system would not start: neither may leave through the calls.
        hr = AVIERR_MEMORY;
    }
    return hr == AVIERR_OK ? hr : Spoil(hr);
}

HRESULT WriteFile::Complete()
{
    // Released while an exception unwinds the caller: whatever it meant to write is not all
    // here, however well formed what is here would be.
    if (Unwinding()) {
        m_pTarget->Discard();
        return AVIERR_FILEWRITE;
    }
    if (!m_strLateFailure.empty()) {
        SetFailure(m_strLateFailure);
        m_pTarget->Discard();
        return AVIERR_FILEWRITE;
    }
    // Nothing was reported against a file that simply never got its stream and format; a failed
    // write was reported by the call that failed. Either way the target keeps its old content.
    if (m_bSpoilt || !m_muxer.HasFormat()) {
        m_pTarget->Discard();
        return AVIERR_OK;
    }
    HRESULT hr;
    try {
        hr = m_muxer.Finish();
    } catch (const std::exception&) {
        hr = AVIERR_MEMORY;
    }
    if (hr != AVIERR_OK) {
        SetFailure(WriteFailureText(hr, m_out.Error()));
        m_pTarget->Discard();
        return hr == AVIERR_MEMORY ? AVIERR_MEMORY : AVIERR_FILEWRITE;
    }
    if (!m_pTarget->Commit()) {
        SetFailure("the finished file cannot be put in its place: " + WriteErrnoText(errno));
        m_pTarget->Discard();
        return AVIERR_FILEOPEN;
    }
    return AVIERR_OK;
}

void WriteFile::OnFinalRelease()
{
    const HRESULT hr = Complete();
    if (m_phrCompletion)
        *m_phrCompletion = hr;
}

HRESULT WriteStream::Info(AVISTREAMINFOA* psi, LONG lSize)
{
    const AVISTREAMINFOA info = m_pFile->StreamInfo();
    CopyInfo(psi, lSize, &info, sizeof(info));
    return AVIERR_OK;
}

HRESULT WriteStream::MakeCompressed(PAVISTREAM* ppavi, const AVICOMPRESSOPTIONS* pOptions)
{
    if (pOptions->fccHandler != comptypeDIB && !PictureEncoder::Offers(pOptions->fccHandler))
        return AVIERR_NOCOMPRESSOR;
    if (pOptions->fccType != 0 && pOptions->fccType != streamtypeVIDEO)
        return AVIERR_UNSUPPORTED;
    AviStream* pStream = nullptr;
    if (pOptions->fccHandler == comptypeDIB)
        pStream = new (std::nothrow) DibStream(this);
    else
        pStream = new (std::nothrow) EncodeStream(this, pOptions->fccHandler);
    if (!pStream)
        return AVIERR_MEMORY;
    *ppavi = pStream;
    return AVIERR_OK;
}

} // namespace

HRESULT OpenForWrite(PAVIFILE* ppfile, const char* pszFile, bool bMayReplace)
{
    std::unique_ptr<ReplaceTarget> pTarget = ReplaceTarget::Create(pszFile, bMayReplace);
    if (!pTarget) {
        SetFailure(WriteErrnoText(errno));
        return AVIERR_FILEOPEN;
    }
    try {
        *ppfile = new WriteFile(std::move(pTarget));
    } catch (const std::bad_alloc&) {
        return AVIERR_MEMORY;
    }
    return AVIERR_OK;
}

std::uint64_t LeastWriteMemory(DWORD fccHandler, LONG nWidth, LONG nHeight)
{
    // The output's buffers: three staging buffers of 4 MiB for direct writes, with room to align.
    constexpr std::uint64_t kOutputBuffers = std::uint64_t(16) << 20;
    return kOutputBuffers + PictureEncoder::LeastMemory(fccHandler, nWidth, nHeight);
}

void AbandonWrite(PAVIFILE pfile)
{
    if (auto* pWrite = dynamic_cast<WriteFile*>(pfile))
        pWrite->Abandon();
}

HRESULT ReleaseAndComplete(PAVIFILE pfile)
{
    ClearFailure();
    if (!pfile)
        return AVIERR_OK;
    auto* pWrite = dynamic_cast<WriteFile*>(pfile);
    if (!pWrite) {
        pfile->Release();
        return AVIERR_OK;
    }
    HRESULT hr = AVIERR_OK;
    pWrite->ReportCompletionTo(&hr);
    if (pfile->Release() != 0)
        pWrite->ReportCompletionTo(nullptr);
    return hr;
}

} // namespace avifile
