/*
 * Gives the writer's tests their surroundings and a second opinion on the files they write. The
 * helpers at the top make reproducible frames, scratch folders and recorded message boxes; the
 * process helpers run other programs over pipes. DumpAvi then walks a file's chunks from the
 * outermost RIFF inwards: each level hands its list's body to the next function, and all of them
 * fill one AviDump through one Walker. A false from any callback ends the whole walk, and the
 * Walker keeps the message that came first.
 */
#include "tests/writer/writer_support.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <thread>

#include "files/retry.h"

// Passed to posix_spawnp so that child programs run with this process's environment.
extern char** environ;

namespace writertest {

// The path stays empty when the folder can't be made, and the destructor relies on that to know
// there is nothing to remove.
TempDir::TempDir()
{
    const char* pszBase = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset. mkdtemp replaces the six X's in the string's own buffer, so
    // strTemplate holds the real name afterwards.
    std::string strTemplate = std::string(pszBase && *pszBase ? pszBase : "/tmp") + "/mendo-writer-XXXXXX";
    if (::mkdtemp(strTemplate.data()))
        m_strPath = strTemplate;
}

TempDir::~TempDir()
{
    if (m_strPath.empty())
        return;
    // The error_code overloads report a failure here instead of throwing out of a destructor.
    std::error_code ec;
    // A test may have taken the write permission away; give it back so that everything goes.
    std::filesystem::permissions(m_strPath, std::filesystem::perms::owner_all, ec);
    std::filesystem::remove_all(m_strPath, ec);
}

// Directory order is unspecified, so the names are sorted to let tests compare them with a literal
// list. A folder that can't be opened gives an empty list.
std::vector<std::string> TempDir::Names() const
{
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(m_strPath, ec))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The sink captures this, so the recorder has to stay at its address while installed, which is why
// it can't be copied. Every box is answered with IDOK at once, and the code that raised it carries
// on.
BoxRecorder::BoxRecorder()
{
    m_previous = win32::SetMessageBoxSink([this](HWND hWnd, const char* pszText, const char* pszCaption, UINT uType) {
        // Text and caption are copied into strings, and the reason is fetched while the box is
        // being raised, so that it belongs to this box.
        m_boxes.push_back({pszText, pszCaption, uType, hWnd != nullptr, win32::MessageBoxReason()});
        return IDOK;
    });
}

// Puts back the sink found at construction, so nested recorders must end in reverse order of their
// creation.
BoxRecorder::~BoxRecorder() { win32::SetMessageBoxSink(std::move(m_previous)); }

std::vector<std::string> BoxRecorder::Texts() const
{
    std::vector<std::string> texts;
    for (const Box& box : m_boxes)
        texts.push_back(box.strText);
    return texts;
}

// The same size and seed give the same bytes, so a test can rebuild a frame to compare with
// instead of keeping it. If Create fails, the frame is returned unfilled.
CDib MakeFrame(DWORD nWidth, DWORD nHeight, unsigned nSeed)
{
    CDib dib;
    if (!dib.Create(nWidth, nHeight, 24))
        return dib;
    BYTE* pBits = dib.GetBits();
    const std::size_t nBytes = std::size_t(dib.GetLineWidth()) * dib.GetHeight();
    // Unsigned arithmetic wraps by definition, so the sequence is the same everywhere. The
    // multiplication spreads neighbouring seeds such as 1 and 2 far apart.
    std::uint32_t nState = nSeed * 2654435761u + 12345u;
    for (std::size_t i = 0; i < nBytes; ++i) {
        nState = nState * 1664525u + 1013904223u;
        // The top byte is used because the low bits of such a generator repeat quickly: with an
        // odd multiplier and an odd increment the lowest bit merely alternates.
        pBits[i] = BYTE(nState >> 24);
    }
    return dib;
}

// Frame i has seed i + 1, so MakeFrame(nWidth, nHeight, i + 1) reproduces it on its own.
CFrameList MakeFrames(DWORD nWidth, DWORD nHeight, int nCount)
{
    CFrameList frames;
    for (int i = 0; i < nCount; ++i)
        frames.push_back(MakeFrame(nWidth, nHeight, unsigned(i) + 1));
    return frames;
}

std::vector<std::uint8_t> TopDownPixels(const CDib& dib)
{
    // Three bytes a pixel without the row padding: a frame 3 pixels wide gives 9 bytes a row,
    // though its DIB row takes 12.
    const std::size_t nRow = std::size_t(dib.GetWidth()) * 3;
    std::vector<std::uint8_t> pixels(nRow * dib.GetHeight());
    for (DWORD y = 0; y < dib.GetHeight(); ++y) {
        // The last row in memory is the top of the picture: with a height of 2, y = 0 copies
        // stored row 1 and y = 1 copies stored row 0.
        const BYTE* pSrc = dib.GetBits() + std::size_t(dib.GetHeight() - 1 - y) * dib.GetLineWidth();
        std::memcpy(pixels.data() + y * nRow, pSrc, nRow);
    }
    return pixels;
}

// A file that can't be opened and an empty file both give an empty vector; use FileExists to tell
// them apart.
std::vector<std::uint8_t> ReadFile(const std::string& strPath)
{
    std::ifstream in(strPath, std::ios::binary | std::ios::ate);
    if (!in)
        return {};
    // Opening at the end makes tellg the file's size. The buffer is cut to gcount afterwards, in
    // case fewer bytes arrive.
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(in.tellg()));
    in.seekg(0);
    in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()));
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    return bytes;
}

// Truncates an existing file in place, so it keeps its permission bits.
void WriteFile(const std::string& strPath, const std::vector<std::uint8_t>& bytes)
{
    std::ofstream out(strPath, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Folders count too, and stat follows links, so a link to nothing counts as absent.
bool FileExists(const std::string& strPath)
{
    struct stat st;
    return ::stat(strPath.c_str(), &st) == 0;
}

namespace {
// The pointers lead into the strings of args, which must stay alive and unchanged while the result
// is in use. The closing null is how the spawn call finds the end.
std::vector<char*> Argv(const std::vector<std::string>& args)
{
    std::vector<char*> argv;
    for (const std::string& str : args)
        argv.push_back(const_cast<char*>(str.c_str()));
    argv.push_back(nullptr);
    return argv;
}

// Returns at end of file or on an error, keeping what was read. End of file comes only when every
// write end of the pipe is closed, this process's copy included.
void ReadAll(int fd, std::string* pstr)
{
    char buf[65536];
    for (;;) {
        const ssize_t n = avifile::RetryInterrupted([&] { return ::read(fd, buf, sizeof(buf)); });
        if (n <= 0)
            break;
        pstr->append(buf, std::size_t(n));
    }
}

// Folds both kinds of ending into one number: an exit code as it is, a signal as 128 plus its
// number, so SIGTERM (15) gives 143. A failed waitpid gives -1.
int WaitStatus(int pid)
{
    int nStatus = 0;
    if (avifile::RetryInterrupted([&] { return ::waitpid(pid, &nStatus, 0); }) < 0)
        return -1;
    return WIFEXITED(nStatus) ? WEXITSTATUS(nStatus) : 128 + WTERMSIG(nStatus);
}
} // namespace

// nStatus keeps its initial -1 when a pipe or the spawn fails. args must hold at least the
// program's name.
ProcessResult RunProcess(const std::vector<std::string>& args, const std::string& strStdin)
{
    ProcessResult result;
    int pipeIn[2], pipeOut[2], pipeErr[2];
    if (::pipe2(pipeIn, O_CLOEXEC) != 0 || ::pipe2(pipeOut, O_CLOEXEC) != 0 || ::pipe2(pipeErr, O_CLOEXEC) != 0)
        return result;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // dup2 leaves close-on-exec off on the copies, so the child keeps descriptors 0, 1 and 2 while
    // the O_CLOEXEC originals vanish at exec. A pipe end leaking into another child would hold
    // back end of file.
    posix_spawn_file_actions_adddup2(&actions, pipeIn[0], 0);
    posix_spawn_file_actions_adddup2(&actions, pipeOut[1], 1);
    posix_spawn_file_actions_adddup2(&actions, pipeErr[1], 2);
    std::vector<char*> argv = Argv(args);
    pid_t pid = -1;
    const int nSpawn = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeIn[0]);
    ::close(pipeOut[1]);
    ::close(pipeErr[1]);
    if (nSpawn != 0) {
        ::close(pipeIn[1]);
        ::close(pipeOut[0]);
        ::close(pipeErr[0]);
        return result;
    }
    // Feed and drain at once, so that neither side waits on a full pipe.
    std::thread feeder([&] {
        const char* p = strStdin.data();
        std::size_t nLeft = strStdin.size();
        ::signal(SIGPIPE, SIG_IGN);
        // A child may exit without reading all its input. With SIGPIPE ignored, the write then
        // fails and ends the loop instead of killing the test program.
        while (nLeft > 0) {
            const ssize_t n = avifile::RetryInterrupted([&] { return ::write(pipeIn[1], p, nLeft); });
            if (n <= 0)
                break;
            p += n;
            nLeft -= std::size_t(n);
        }
        ::close(pipeIn[1]);
    });
    // Each stream fills its own string of result, so no lock is needed; the joins below come
    // before result is returned.
    std::thread errReader([&] { ReadAll(pipeErr[0], &result.strErr); });
    ReadAll(pipeOut[0], &result.strOut);
    errReader.join();
    feeder.join();
    ::close(pipeOut[0]);
    ::close(pipeErr[0]);
    // Reaped only after both outputs are drained, since a child blocked on a full pipe would never
    // exit.
    result.nStatus = WaitStatus(pid);
    return result;
}

// A program that can't be started has status -1, so it counts as missing, as does one that rejects
// -version.
bool HaveProgram(const std::string& strName)
{
    const ProcessResult result = RunProcess({strName, "-version"});
    return result.nStatus == 0;
}

// On failure both members stay -1: ReadExactly then answers false for any n above 0, and Wait
// answers -1.
ProcessStream::ProcessStream(const std::vector<std::string>& args)
{
    int pipeOut[2];
    if (::pipe2(pipeOut, O_CLOEXEC) != 0)
        return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeOut[1], 1);
    // With /dev/null as its input, the program can't wait for or consume the test's own. Standard
    // error is left as inherited.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    std::vector<char*> argv = Argv(args);
    pid_t pid = -1;
    const int nSpawn = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeOut[1]);
    if (nSpawn != 0) {
        ::close(pipeOut[0]);
        return;
    }
    m_pid = pid;
    m_fd = pipeOut[0];
}

ProcessStream::~ProcessStream()
{
    // Wait resets m_pid, so a program already waited for is not signalled again; its number might
    // by then belong to another process.
    if (m_pid > 0) {
        ::kill(m_pid, SIGTERM);
        Wait();
    }
}

// A pipe may deliver less than was asked for, hence the loop. On false, the buffer may already
// hold the part that arrived.
bool ProcessStream::ReadExactly(void* p, std::size_t n)
{
    char* pBytes = static_cast<char*>(p);
    while (n > 0 && m_fd >= 0) {
        const ssize_t nDone = avifile::RetryInterrupted([&] { return ::read(m_fd, pBytes, n); });
        if (nDone <= 0)
            return false;
        pBytes += nDone;
        n -= std::size_t(nDone);
    }
    return n == 0;
}

int ProcessStream::Wait()
{
    // Closing the read end first lets a program blocked on a full pipe fail its write and end,
    // where waiting first could hang. Output not yet read is lost, so read what is needed before
    // this call.
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (m_pid <= 0)
        return -1;
    const int nStatus = WaitStatus(m_pid);
    m_pid = -1;
    return nStatus;
}

// Little-endian whatever the host: bytes 10 02 00 00 (hex) give 0x210, or 528. Past the end it
// answers 0, so callers can look into a short chunk without checking first.
std::uint32_t AviDump::Dword(const std::vector<std::uint8_t>& bytes, std::size_t nOffset)
{
    if (nOffset + 4 > bytes.size())
        return 0;
    return std::uint32_t(bytes[nOffset]) | std::uint32_t(bytes[nOffset + 1]) << 8 |
           std::uint32_t(bytes[nOffset + 2]) << 16 | std::uint32_t(bytes[nOffset + 3]) << 24;
}

// Like Dword, but signed: bytes FF FF give -1.
std::int16_t AviDump::Short(const std::vector<std::uint8_t>& bytes, std::size_t nOffset)
{
    if (nOffset + 2 > bytes.size())
        return 0;
    return std::int16_t(std::uint16_t(bytes[nOffset] | bytes[nOffset + 1] << 8));
}

namespace {
// Bounds-checked access to the file for the Dump functions. It borrows the descriptor and the
// error string, so both must outlive it.
class Walker {
public:
    Walker(int fd, std::uint64_t nSize, std::string* pstrError) : m_fd(fd), m_nSize(nSize), m_pstrError(pstrError) {}

    bool Read(std::uint64_t nPos, std::size_t n, std::vector<std::uint8_t>* pBytes)
    {
        // Checked before the resize, so a wrong size field can't ask for more memory than the file
        // has bytes.
        if (nPos + n > m_nSize)
            return Fail("read past the end at " + std::to_string(nPos));
        pBytes->resize(n);
        return ::pread(m_fd, pBytes->data(), n, off_t(nPos)) == ssize_t(n) || Fail("short read");
    }
    // Always returns false, so callers can return it directly. Only the first message is kept:
    // outer levels may call Fail again while unwinding, and the innermost cause is the useful one.
    bool Fail(const std::string& str)
    {
        if (m_pstrError->empty())
            *m_pstrError = str;
        return false;
    }
    // Calls fn(id, bodyPos, size) for every chunk between nPos and nEnd.
    bool Chunks(std::uint64_t nPos, std::uint64_t nEnd,
                const std::function<bool(const std::string&, std::uint64_t, std::uint32_t)>& fn)
    {
        std::vector<std::uint8_t> head;
        while (nPos + 8 <= nEnd) {
            if (!Read(nPos, 8, &head))
                return false;
            const std::string strId(head.begin(), head.begin() + 4);
            const std::uint32_t nSize = AviDump::Dword(head, 4);
            // Summed in 64 bits, because nPos comes first; a size near 4 GB can't wrap round and
            // pass.
            if (nPos + 8 + nSize > nEnd)
                return Fail("chunk " + strId + " at " + std::to_string(nPos) + " passes its parent");
            if (!fn(strId, nPos + 8, nSize))
                return false;
            // The size field leaves out the header and the pad byte that keeps chunks on even
            // positions: a chunk at 100 of size 5 has its body at 108 and its successor at 114.
            nPos += 8 + nSize + (nSize & 1);
        }
        // One past nEnd is accepted: the last chunk's size was odd and its parent did not count
        // the pad byte.
        return nPos == nEnd || nPos == nEnd + 1 || Fail("trailing bytes in a list");
    }
    // An empty string on failure matches no type the callers compare with.
    std::string FourCC(std::uint64_t nPos)
    {
        std::vector<std::uint8_t> bytes;
        if (!Read(nPos, 4, &bytes))
            return {};
        return std::string(bytes.begin(), bytes.end());
    }

private:
    int m_fd;
    std::uint64_t m_nSize;
    std::string* m_pstrError;
};

// Notes every chunk's id in order, known or not, but reads only the bodies of strh, strf and indx.
bool DumpStreamList(Walker& w, AviDump& dump, std::uint64_t nPos, std::uint64_t nEnd)
{
    return w.Chunks(nPos, nEnd, [&](const std::string& strId, std::uint64_t nBody, std::uint32_t nSize) {
        dump.strlChunks.push_back(strId);
        if (strId == "strh")
            return w.Read(nBody, nSize, &dump.strh);
        if (strId == "strf")
            return w.Read(nBody, nSize, &dump.strf);
        if (strId == "indx") {
            std::vector<std::uint8_t> indx;
            if (!w.Read(nBody, nSize, &indx))
                return false;
            dump.bHasIndx = true;
            const std::uint32_t nEntries = AviDump::Dword(indx, 4);
            // The entry count comes from the file, so it is checked before use: 2 entries need 24
            // + 2 * 16 = 56 bytes. A chunk shorter than the 24-byte head fails here too.
            if (24 + std::uint64_t(nEntries) * 16 > nSize)
                return w.Fail("indx entries pass the chunk");
            for (std::uint32_t i = 0; i < nEntries; ++i) {
                const std::size_t nAt = 24 + std::size_t(i) * 16;
                // The 64-bit offset is stored low half first.
                const std::uint64_t nOffset = AviDump::Dword(indx, nAt) | std::uint64_t(AviDump::Dword(indx, nAt + 4)) << 32;
                dump.superIndex.push_back({nOffset, AviDump::Dword(indx, nAt + 8), AviDump::Dword(indx, nAt + 12)});
            }
        }
        return true;
    });
}

bool DumpHeaderList(Walker& w, AviDump& dump, std::uint64_t nPos, std::uint64_t nEnd)
{
    return w.Chunks(nPos, nEnd, [&](const std::string& strId, std::uint64_t nBody, std::uint32_t nSize) {
        if (strId == "avih")
            return w.Read(nBody, nSize, &dump.avih);
        // LIST bodies begin with a four-letter type. It is read for other chunks too, because JUNK
        // may carry the odml type; strOdmlId records which of the two was found.
        const std::string strType = nSize >= 4 ? w.FourCC(nBody) : std::string();
        if (strId == "LIST" && strType == "strl")
            return DumpStreamList(w, dump, nBody + 4, nBody + nSize);
        if ((strId == "LIST" || strId == "JUNK") && strType == "odml") {
            dump.strOdmlId = strId;
            if (strId == "LIST") {
                std::vector<std::uint8_t> dmlh;
                // These 12 bytes are the dmlh id, its size and the frame count, hence offset 8
                // below. nSize - 4 can't wrap, as strType matched only with nSize at least 4.
                if (!w.Read(nBody + 4, std::min<std::uint32_t>(nSize - 4, 12), &dmlh) || w.FourCC(nBody + 4) != "dmlh")
                    return w.Fail("odml without dmlh");
                dump.dmlhTotalFrames = AviDump::Dword(dmlh, 8);
            }
        }
        return true;
    });
}

// Stricter than the header walk: any id other than these three fails, JUNK included. Samples are
// recorded by position and size, so large files are walked without reading their pictures.
bool DumpMovi(Walker& w, AviDump& dump, std::uint64_t nPos, std::uint64_t nEnd, std::uint32_t nRiff)
{
    return w.Chunks(nPos, nEnd, [&](const std::string& strId, std::uint64_t nBody, std::uint32_t nSize) {
        if (strId == "00db" || strId == "00dc") {
            dump.samples.push_back({nBody - 8, nSize, nRiff});
            return true;
        }
        if (strId == "ix00") {
            std::vector<std::uint8_t> ix;
            if (!w.Read(nBody, nSize, &ix))
                return false;
            // Offsets and base are kept as stored, not added up, so that tests can check each by
            // itself.
            AviDump::StdIndex index{nBody - 8, nSize,
                                    AviDump::Dword(ix, 12) | std::uint64_t(AviDump::Dword(ix, 16)) << 32, {}};
            const std::uint32_t nEntries = AviDump::Dword(ix, 4);
            // Entries take 8 bytes after a 24-byte head: with 2 entries the chunk needs 40 bytes,
            // and entry 1 has its offset at 32 and its size at 36.
            if (24 + std::uint64_t(nEntries) * 8 > nSize)
                return w.Fail("ix00 entries pass the chunk");
            for (std::uint32_t i = 0; i < nEntries; ++i)
                index.entries.emplace_back(AviDump::Dword(ix, 24 + i * 8), AviDump::Dword(ix, 28 + i * 8));
            dump.stdIndexes.push_back(std::move(index));
            return true;
        }
        return w.Fail("unexpected chunk " + strId + " in movi");
    });
}
} // namespace

// An empty file has no chunks to object to and gives a dump without riffs.
std::optional<AviDump> DumpAvi(const std::string& strPath, std::string* pstrError)
{
    pstrError->clear();
    const int fd = ::open(strPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        *pstrError = "cannot open " + strPath;
        return std::nullopt;
    }
    struct stat st;
    ::fstat(fd, &st);
    AviDump dump;
    dump.nFileSize = std::uint64_t(st.st_size);
    Walker w(fd, dump.nFileSize, pstrError);
    // The callbacks report failure by returning false, never by leaving the function, so the close
    // after the walk is always reached.
    const bool bOk = w.Chunks(0, dump.nFileSize, [&](const std::string& strId, std::uint64_t nBody, std::uint32_t nSize) {
        if (strId != "RIFF" || nSize < 4)
            return w.Fail("top-level chunk " + strId + " is not a RIFF");
        const std::string strType = w.FourCC(nBody);
        if (strType != (dump.riffs.empty() ? "AVI " : "AVIX"))
            return w.Fail("RIFF of type " + strType);
        // Taken before the push, so the first RIFF is number 0; its samples carry that number, and
        // hdrl and idx1 are accepted only there.
        const std::uint32_t nRiff = std::uint32_t(dump.riffs.size());
        dump.riffs.push_back({strType, nBody - 8, nSize});
        return w.Chunks(nBody + 4, nBody + nSize, [&](const std::string& strSub, std::uint64_t nSubBody, std::uint32_t nSubSize) {
            const std::string strList = strSub == "LIST" && nSubSize >= 4 ? w.FourCC(nSubBody) : std::string();
            if (strList == "hdrl")
                return nRiff == 0 ? DumpHeaderList(w, dump, nSubBody + 4, nSubBody + nSubSize) : w.Fail("hdrl in AVIX");
            if (strList == "movi") {
                if (nRiff == 0)
                    dump.nFirstMoviPos = nSubBody;
                return DumpMovi(w, dump, nSubBody + 4, nSubBody + nSubSize, nRiff);
            }
            if (strSub == "idx1") {
                std::vector<std::uint8_t> idx;
                if (nRiff != 0 || !w.Read(nSubBody, nSubSize, &idx))
                    return w.Fail("idx1 outside the first RIFF");
                // Entries are 16 bytes and an incomplete last one is ignored: 40 bytes give two
                // entries, at 0 and 16.
                for (std::size_t i = 0; i + 16 <= idx.size(); i += 16)
                    dump.idx1.push_back({std::string(idx.begin() + long(i), idx.begin() + long(i) + 4),
                                         AviDump::Dword(idx, i + 4), AviDump::Dword(idx, i + 8), AviDump::Dword(idx, i + 12)});
                return true;
            }
            return strSub == "JUNK" || w.Fail("unexpected chunk " + strSub + " in a RIFF");
        });
    });
    ::close(fd);
    if (!bOk)
        return std::nullopt;
    return dump;
}

// nPos is the chunk header's position, so the data starts 8 bytes later. A failed open or a short
// read gives an empty vector, never a partial sample.
std::vector<std::uint8_t> ReadSample(const std::string& strPath, const AviDump::Sample& sample)
{
    std::vector<std::uint8_t> bytes(sample.nSize);
    const int fd = ::open(strPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {};
    const ssize_t n = ::pread(fd, bytes.data(), bytes.size(), off_t(sample.nPos + 8));
    ::close(fd);
    if (n != ssize_t(bytes.size()))
        return {};
    return bytes;
}

} // namespace writertest
