// What the writer's tests share: a scratch folder, a message box recorder, test frames, a child
// process runner, and an independent reader of the RIFF structure of a written file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "image/framelist.h"
#include "platform/win32/msgbox.h"

namespace writertest {

// A fresh folder under the temporary directory, removed with everything in it.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& Path() const { return m_strPath; }
    std::string File(const std::string& strName) const { return m_strPath + "/" + strName; }
    // The names in the folder, sorted.
    std::vector<std::string> Names() const;

private:
    std::string m_strPath;
};

// Records every message box instead of showing it, for as long as it lives.
class BoxRecorder {
public:
    struct Box {
        std::string strText;
        std::string strCaption;
        UINT uType;
        bool bOwned;
        std::string strReason;  // under the text: which file and what was wrong
    };
    BoxRecorder();
    ~BoxRecorder();
    BoxRecorder(const BoxRecorder&) = delete;
    BoxRecorder& operator=(const BoxRecorder&) = delete;
    const std::vector<Box>& Boxes() const { return m_boxes; }
    std::vector<std::string> Texts() const;

private:
    std::vector<Box> m_boxes;
    win32::MessageBoxSink m_previous;
};

// A 24-bit frame whose every byte, row padding included, depends on the seed and its position.
CDib MakeFrame(DWORD nWidth, DWORD nHeight, unsigned nSeed);
CFrameList MakeFrames(DWORD nWidth, DWORD nHeight, int nCount);
// The pixels of a bottom-up 24-bit frame as top-down packed BGR rows (what ffmpeg decodes to).
std::vector<std::uint8_t> TopDownPixels(const CDib& dib);

std::vector<std::uint8_t> ReadFile(const std::string& strPath);
void WriteFile(const std::string& strPath, const std::vector<std::uint8_t>& bytes);
bool FileExists(const std::string& strPath);

// Runs a program (found on PATH) with its standard output captured; the exit status, or -1 when
// it could not be started.
struct ProcessResult {
    int nStatus = -1;
    std::string strOut;
    std::string strErr;
};
ProcessResult RunProcess(const std::vector<std::string>& args, const std::string& strStdin = {});
bool HaveProgram(const std::string& strName);

// A running program whose standard output is read as it comes.
class ProcessStream {
public:
    explicit ProcessStream(const std::vector<std::string>& args);
    ~ProcessStream();
    ProcessStream(const ProcessStream&) = delete;
    ProcessStream& operator=(const ProcessStream&) = delete;
    // Reads exactly n bytes; false at the end of the output.
    bool ReadExactly(void* p, std::size_t n);
    // Waits for the program and answers its exit status.
    int Wait();

private:
    int m_pid = -1;
    int m_fd = -1;
};

// The structure of an AVI file, read with positions and sizes checked, without reading the
// samples' data. Independent of the writer's own records.
struct AviDump {
    struct Riff {
        std::string strType;
        std::uint64_t nPos;   // of the 'RIFF' FOURCC
        std::uint64_t nSize;  // of the body
    };
    struct Sample {
        std::uint64_t nPos;  // of the chunk header
        std::uint32_t nSize;
        std::uint32_t nRiff;
    };
    struct OldIndexEntry {
        std::string strId;
        std::uint32_t nFlags, nOffset, nSize;
    };
    struct StdIndex {
        std::uint64_t nPos;  // of the 'ix00' FOURCC
        std::uint32_t nChunkSize;
        std::uint64_t nBase;
        std::vector<std::pair<std::uint32_t, std::uint32_t>> entries;  // offset, size
    };
    struct SuperIndexEntry {
        std::uint64_t nOffset;
        std::uint32_t nSize, nDuration;
    };

    std::vector<Riff> riffs;
    std::vector<std::uint8_t> avih, strh, strf;
    std::vector<std::string> strlChunks;  // ids in the stream list, in order
    std::string strOdmlId;                // "LIST" or "JUNK"
    std::optional<std::uint32_t> dmlhTotalFrames;
    bool bHasIndx = false;
    std::vector<SuperIndexEntry> superIndex;
    std::uint64_t nFirstMoviPos = 0;  // of the first 'movi' FOURCC
    std::vector<Sample> samples;
    std::vector<OldIndexEntry> idx1;
    std::vector<StdIndex> stdIndexes;
    std::uint64_t nFileSize = 0;

    static std::uint32_t Dword(const std::vector<std::uint8_t>& bytes, std::size_t nOffset);
    static std::int16_t Short(const std::vector<std::uint8_t>& bytes, std::size_t nOffset);
};
// Empty optional, with the reason in *pstrError, when the structure is broken.
std::optional<AviDump> DumpAvi(const std::string& strPath, std::string* pstrError);

// The bytes of one sample's data.
std::vector<std::uint8_t> ReadSample(const std::string& strPath, const AviDump::Sample& sample);

} // namespace writertest
