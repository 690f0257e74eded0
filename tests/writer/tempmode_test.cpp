// The mode a save's temporary file is created with, as the open call asks for it: owner only,
// whatever the target's mode and the umask, and so it stays while it is written, so that no one
// else can open the new content meanwhile. The file's final mode is checked once it is complete.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdarg>
#include <cstring>
#include <gtest/gtest.h>
#include <optional>

#include "tests/writer/save_steps.h"
#include "tests/writer/writer_support.h"
#include "video/aviwriter.h"

using namespace writertest;

namespace {
// The mode of the last temporary file created through openat, as the caller passed it.
std::optional<mode_t> g_tempCreatedWith;
} // namespace

// Every openat of this program comes here and goes on unchanged to the kernel.
extern "C" int openat(int dirFd, const char* pszPath, int nFlags, ...)
{
    mode_t nMode = 0;
    if (nFlags & (O_CREAT | O_TMPFILE)) {
        va_list args;
        va_start(args, nFlags);
        nMode = mode_t(va_arg(args, unsigned));
        va_end(args);
        if (std::strstr(pszPath, ".mendora-unfinished-"))
            g_tempCreatedWith = nMode;
    }
    return int(::syscall(SYS_openat, dirFd, pszPath, nFlags, nMode));
}

namespace {

class UmaskFor {
public:
    explicit UmaskFor(mode_t nMask) : m_nOld(::umask(nMask)) {}
    ~UmaskFor() { ::umask(m_nOld); }
    UmaskFor(const UmaskFor&) = delete;
    UmaskFor& operator=(const UmaskFor&) = delete;

private:
    mode_t m_nOld;
};

TEST(TemporaryMode, CreatedForTheOwnerOnlyAndGivenItsModeWhenComplete)
{
    const struct Case {
        const char* pszName;
        std::optional<mode_t> oldMode;  // none: no file to replace
        mode_t nUmask;
        mode_t nFinal;
    } cases[] = {
        {"new file, umask 022", std::nullopt, 022, 0644},
        {"new file, umask 077", std::nullopt, 077, 0600},
        {"private file", 0600, 022, 0600},
        {"group-readable file", 0640, 077, 0640},
        {"file for everyone", 0666, 022, 0666},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        TempDir dir;
        const std::string strFile = dir.File("clip.avi");
        if (c.oldMode) {
            WriteFile(strFile, {'o', 'l', 'd'});
            ASSERT_EQ(::chmod(strFile.c_str(), *c.oldMode), 0);
        }
        g_tempCreatedWith.reset();
        BoxRecorder boxes;
        const CFrameList frames = MakeFrames(4, 2, 2);
        {
            const UmaskFor umask(c.nUmask);
            CAviWriter obj(strFile.c_str(), 15);
            ASSERT_TRUE(obj.OpenWrite() && obj.CopyFormat(0, frames) && obj.CreateStream() &&
                        obj.MakeCompressedStream() && obj.WriteFrame(0, frames));
            // Still the owner's alone while it is written.
            for (const std::string& strName : dir.Names()) {
                struct stat st;
                ASSERT_EQ(::stat(dir.File(strName).c_str(), &st), 0);
                if (strName != "clip.avi") {
                    EXPECT_EQ(st.st_mode & 07777, 0600u) << strName;
                }
            }
            ASSERT_TRUE(obj.WriteFrame(1, frames));
        }
        EXPECT_TRUE(boxes.Texts().empty());
        ASSERT_TRUE(g_tempCreatedWith.has_value()) << "no temporary file was created through openat";
        EXPECT_EQ(*g_tempCreatedWith & 07777, 0600u);
        struct stat st;
        ASSERT_EQ(::stat(strFile.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, c.nFinal);
    }
}

} // namespace
