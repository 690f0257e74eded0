// libFuzzer target: any bytes as an AVI, through open, file and stream information, the first
// video stream's decoder and its frames (forward, then a few backward to exercise restarts), and
// then the same decoder once the file has shrunk to half under it (the vanished pages). Every
// failure's reason is read.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "codecs/decoder.h"
#include "platform/avifile/vfw.h"

namespace {

// Enough frames to pass several key frames and the end of the stream in small inputs.
constexpr LONG kMaxFrames = 48;

// The reader opens files by name; a memory file under /proc/self/fd is one without a disk.
class InputFile {
public:
    InputFile() : m_fd(memfd_create("fuzz-avi", MFD_CLOEXEC)), m_strPath("/proc/self/fd/" + std::to_string(m_fd)) {}
    bool Write(const std::uint8_t* pData, std::size_t nSize)
    {
        return ftruncate(m_fd, 0) == 0 && pwrite(m_fd, pData, nSize, 0) == ssize_t(nSize);
    }
    const char* Path() const { return m_strPath.c_str(); }
    void Shrink(std::size_t nSize) { (void)!ftruncate(m_fd, off_t(nSize)); }

private:
    int m_fd;
    std::string m_strPath;
};

void TouchFrame(const void* pFrame)
{
    if (!pFrame)
        return;
    BITMAPINFOHEADER bih;
    std::memcpy(&bih, pFrame, sizeof(bih));
    const std::size_t nPixels = bih.biSize + 4u * bih.biClrUsed + bih.biSizeImage;
    // Reading every byte the header promises lets the sanitizer catch a short buffer.
    const auto* p = static_cast<const volatile std::uint8_t*>(pFrame);
    std::uint8_t nSum = 0;
    for (std::size_t i = 0; i < nPixels; i += 61)
        nSum = std::uint8_t(nSum + p[i]);
    if (nPixels > 0)
        nSum = std::uint8_t(nSum + p[nPixels - 1]);
    (void)nSum;
}

// What a failure says; reading all of it lets the sanitizer see a reason built wrong.
void TouchReason()
{
    volatile std::size_t nLength = std::strlen(AVIGetLastReason());
    (void)nLength;
}

void ReadVideo(PAVIFILE pFile, LONG nLength, InputFile& file, std::size_t nSize)
{
    PAVISTREAM pStream = nullptr;
    if (AVIFileGetStream(pFile, &pStream, streamtypeVIDEO, 0) != 0) {
        TouchReason();
        return;
    }
    AVISTREAMINFOA info;
    AVIStreamInfoA(pStream, &info, sizeof(info));
    if (PGETFRAME pGetFrame = AVIStreamGetFrameOpen(pStream, nullptr)) {
        const LONG nFrames = nLength < kMaxFrames ? nLength : kMaxFrames;
        for (LONG n = 0; n <= nFrames; ++n)
            TouchFrame(AVIStreamGetFrame(pGetFrame, n));
        for (LONG n = nFrames - 1; n >= 0 && n >= nFrames - 4; --n)
            TouchFrame(AVIStreamGetFrame(pGetFrame, n));
        file.Shrink(nSize / 2);
        for (LONG n = nFrames - 1; n >= 0; n -= 3) {
            const void* pFrame = AVIStreamGetFrame(pGetFrame, n);
            TouchFrame(pFrame);
            if (!pFrame)
                TouchReason();
        }
        AVIStreamGetFrameClose(pGetFrame);
    } else {
        TouchReason();
    }
    AVIStreamRelease(pStream);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pData, std::size_t nSize)
{
    static InputFile s_file;
    static const bool s_bSetUp = [] {
        avifile::SetDecodeThreads(1);  // deterministic runs
        return true;
    }();
    (void)s_bSetUp;
    if (!s_file.Write(pData, nSize))
        return 0;
    AVIFileInit();
    PAVIFILE pFile = nullptr;
    if (AVIFileOpenA(&pFile, s_file.Path(), OF_READ, nullptr) == 0) {
        AVIFILEINFOA info;
        if (AVIFileInfoA(pFile, &info, sizeof(info)) == 0)
            ReadVideo(pFile, LONG(info.dwLength > 0x7FFFFFFF ? 0x7FFFFFFF : info.dwLength), s_file, nSize);
        PAVISTREAM pAny = nullptr;
        for (LONG i = 0; AVIFileGetStream(pFile, &pAny, 0, i) == 0; ++i) {
            AVISTREAMINFOA streamInfo;
            AVIStreamInfoA(pAny, &streamInfo, sizeof(streamInfo));
            AVIStreamRelease(pAny);
        }
        AVIFileRelease(pFile);
    } else {
        TouchReason();
    }
    AVIFileExit();
    return 0;
}
