// Helpers for tests of the reading side: temporary files, and the handles of one open stream
// released in the right order whatever the test does.
#pragma once

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "codecs/decoder.h"
#include "platform/avifile/vfw.h"
#include "tests/avifile/avibuilder.h"

namespace testavi {

// The entries of one of /proc's folders of this process, "." and ".." left out; -1 without /proc.
inline int ProcEntries(const char* pszFolder)
{
    DIR* pDir = opendir(pszFolder);
    if (!pDir)
        return -1;
    int n = 0;
    while (const dirent* pEntry = readdir(pDir))
        n += pEntry->d_name[0] != '.';
    closedir(pDir);
    return n;
}

// The descriptors this process has open. A file opened for reading holds one descriptor from its
// open until the last of its handles (the file, a stream, a frame decoder) is released, so a
// count back where it was before the open says that every handle was released.
inline int OpenDescriptors()
{
    const int n = ProcEntries("/proc/self/fd");
    return n < 0 ? -1 : n - 1;  // the listing's own
}

// What the test program had open as it started, before any test opened a file.
inline const int kDescriptorsAtStart = OpenDescriptors();

// A file in the test's temporary folder, removed again when the object goes. The name carries the
// process id: CTest runs the cases of one program as separate processes side by side.
class TempFile {
public:
    explicit TempFile(const std::string& strName)
        : m_strPath(::testing::TempDir() + "mendo-" + std::to_string(getpid()) + "-" + strName)
    {
    }
    TempFile(const std::string& strName, const Bytes& bytes) : TempFile(strName) { WriteFile(m_strPath, bytes); }
    ~TempFile() { std::remove(m_strPath.c_str()); }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    const std::string& Path() const { return m_strPath; }
    const char* CPath() const { return m_strPath.c_str(); }

private:
    std::string m_strPath;
};

// A file in memory with a path that open() takes, for tests that rewrite a file thousands of times.
class MemoryFile {
public:
    MemoryFile() : m_fd(memfd_create("avi", MFD_CLOEXEC)), m_strPath("/proc/self/fd/" + std::to_string(m_fd)) {}
    ~MemoryFile() { close(m_fd); }
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;
    void Write(const std::uint8_t* p, std::size_t n)
    {
        ASSERT_EQ(ftruncate(m_fd, 0), 0);
        ASSERT_EQ(pwrite(m_fd, p, n, 0), ssize_t(n));
    }
    void Write(const Bytes& bytes) { Write(bytes.data(), bytes.size()); }
    const char* CPath() const { return m_strPath.c_str(); }

private:
    int m_fd;
    std::string m_strPath;
};

// A file, its first video stream and its frame decoder, as far as they could be opened.
struct OpenVideo {
    explicit OpenVideo(const char* pszPath)
    {
        AVIFileInit();
        hrOpen = AVIFileOpenA(&pFile, pszPath, OF_READ, nullptr);
        if (hrOpen != 0)
            return;
        if (AVIFileInfoA(pFile, &fileInfo, sizeof(fileInfo)) != 0)
            return;
        if (AVIFileGetStream(pFile, &pStream, streamtypeVIDEO, 0) != 0)
            return;
        AVIStreamInfoA(pStream, &streamInfo, sizeof(streamInfo));
        pGetFrame = AVIStreamGetFrameOpen(pStream, nullptr);
    }
    ~OpenVideo()
    {
        if (pGetFrame)
            AVIStreamGetFrameClose(pGetFrame);
        if (pStream)
            AVIStreamRelease(pStream);
        if (pFile)
            AVIFileRelease(pFile);
        AVIFileExit();
    }
    OpenVideo(const OpenVideo&) = delete;
    OpenVideo& operator=(const OpenVideo&) = delete;

    const BITMAPINFOHEADER* Frame(LONG n) const
    {
        return static_cast<const BITMAPINFOHEADER*>(AVIStreamGetFrame(pGetFrame, n));
    }

    HRESULT hrOpen = -1;
    PAVIFILE pFile = nullptr;
    PAVISTREAM pStream = nullptr;
    PGETFRAME pGetFrame = nullptr;
    AVIFILEINFOA fileInfo{};
    AVISTREAMINFOA streamInfo{};
};

inline const std::uint8_t* BitsOf(const BITMAPINFOHEADER* pbi)
{
    return reinterpret_cast<const std::uint8_t*>(pbi) + pbi->biSize + 4 * pbi->biClrUsed;
}

// The pixel rows of a delivered 24/32-bit or indexed frame, as bytes.
inline Bytes PixelsOf(const BITMAPINFOHEADER* pbi)
{
    const std::size_t n = Stride(pbi->biWidth, pbi->biBitCount) * std::size_t(pbi->biHeight);
    return Bytes(BitsOf(pbi), BitsOf(pbi) + n);
}

// The decoder thread count is process-wide: set for as long as this lives, then put back as it
// was, however the test ends.
class ScopedDecodeThreads {
public:
    explicit ScopedDecodeThreads(int nThreads) : m_nPrevious(avifile::DecodeThreads())
    {
        avifile::SetDecodeThreads(nThreads);
    }
    ~ScopedDecodeThreads() { avifile::SetDecodeThreads(m_nPrevious); }
    ScopedDecodeThreads(const ScopedDecodeThreads&) = delete;
    ScopedDecodeThreads& operator=(const ScopedDecodeThreads&) = delete;

private:
    int m_nPrevious;
};

} // namespace testavi
