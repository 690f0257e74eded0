// CAviWriter: what a save puts in the file, and what each failing step reports.
#include <fcntl.h>
#include <grp.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>

#include "platform/avifile/objects.h"
#include "tests/writer/save_steps.h"
#include "tests/writer/writer_support.h"

using namespace writertest;

namespace {

// Pixel width and height of the frames and how many of them are saved. It is plain data, so a new
// size can be tested by adding one line to the suite's value list.
struct Geometry {
    DWORD nWidth, nHeight;
    int nFrames;
};

// Carries the size under test and holds no state of its own, so the runs share nothing.
class AviWriterHeaders : public ::testing::TestWithParam<Geometry> {};

// Saves a generated list, reads the file back with DumpAvi and compares the raw header chunks
// field by field at their byte offsets. The offsets count from the start of a chunk's data, after
// its id and size.
TEST_P(AviWriterHeaders, FileHoldsOneVideoStreamAtFifteenFpsWithEveryFrameAsAKeyFrame)
{
    const Geometry g = GetParam();
    TempDir dir;
    const std::string strFile = dir.File("out.avi");
    const CFrameList frames = MakeFrames(g.nWidth, g.nHeight, g.nFrames);
    // Read before the save so that the same count afterwards shows each library start was matched
    // by a stop.
    const int nInitBefore = avifile::LibraryInitCount();
    BoxRecorder boxes;

    ASSERT_TRUE(SaveFrames(strFile.c_str(), frames).bOk);
    EXPECT_TRUE(boxes.Texts().empty());
    EXPECT_EQ(avifile::LibraryInitCount(), nInitBefore);
    // The target must be alone in the folder, which also shows that no temporary file was left
    // beside it.
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"out.avi"});

    std::string strError;
    const auto dump = DumpAvi(strFile, &strError);
    ASSERT_TRUE(dump) << strError;
    // Rows of 24-bit pixels are padded to a multiple of 4 bytes. Width 5 gives 15 bytes, and (15 +
    // 3) / 4 * 4 = 16; width 320 gives 960, which stays as it is.
    const DWORD nLineWidth = (g.nWidth * 3 + 3) / 4 * 4;
    // The padding counts towards the image size: 5 x 4 pixels take 16 * 4 = 64 bytes, not 60.
    const DWORD nImage = nLineWidth * g.nHeight;

    ASSERT_EQ(dump->riffs.size(), 1u);
    ASSERT_EQ(dump->avih.size(), 56u);
    // 1,000,000 / 15 is 66,666.67, so the value must be rounded; cutting off the fraction would
    // give 66,666 and fail here.
    EXPECT_EQ(AviDump::Dword(dump->avih, 0), 66667u);  // microseconds per frame at 15 fps
    // Tests a single bit, so the other flags in this field may change without failing the test.
    EXPECT_NE(AviDump::Dword(dump->avih, 12) & 0x10, 0u) << "AVIF_HASINDEX";
    EXPECT_EQ(AviDump::Dword(dump->avih, 16), DWORD(g.nFrames));
    EXPECT_EQ(AviDump::Dword(dump->avih, 24), 1u);
    EXPECT_EQ(AviDump::Dword(dump->avih, 28), nImage);
    EXPECT_EQ(AviDump::Dword(dump->avih, 32), g.nWidth);
    EXPECT_EQ(AviDump::Dword(dump->avih, 36), g.nHeight);

    // The size is asserted before the fields are read, because the checks below reach up to byte
    // 55 of this chunk.
    ASSERT_EQ(dump->strh.size(), 56u);
    EXPECT_EQ(std::string(dump->strh.begin(), dump->strh.begin() + 4), "vids");
    EXPECT_EQ(AviDump::Dword(dump->strh, 4), 0u) << "handler";
    // The frame rate is rate divided by scale, here 15 / 1. An equal fraction such as 30 / 2 would
    // play the same but fails this test, which fixes the two numbers themselves.
    EXPECT_EQ(AviDump::Dword(dump->strh, 20), 1u) << "scale";
    EXPECT_EQ(AviDump::Dword(dump->strh, 24), 15u) << "rate";
    EXPECT_EQ(AviDump::Dword(dump->strh, 32), DWORD(g.nFrames)) << "length";
    EXPECT_EQ(AviDump::Dword(dump->strh, 36), nImage) << "suggested buffer size";
    // Zero means that samples may differ in size and that each one has its own chunk, as is usual
    // for video.
    EXPECT_EQ(AviDump::Dword(dump->strh, 44), 0u) << "sample size";
    // The stream's rectangle is four 16-bit values, left, top, right and bottom, so Short is used
    // here and not Dword.
    EXPECT_EQ(AviDump::Short(dump->strh, 48), 0);
    EXPECT_EQ(AviDump::Short(dump->strh, 50), 0);
    EXPECT_EQ(AviDump::Short(dump->strh, 52), LONG(g.nWidth));
    EXPECT_EQ(AviDump::Short(dump->strh, 54), LONG(g.nHeight));

    // The format is frame 0's 40-byte header, with no colour table.
    ASSERT_EQ(dump->strf.size(), 40u);
    // The stored format is compared byte for byte with the header the frame itself reports, so a
    // field changed on the way to the file shows up even if no check names it.
    const BITMAPINFOHEADER bih = frames[0].GetBitmapInfoHeader();
    EXPECT_EQ(std::memcmp(dump->strf.data(), &bih, sizeof(bih)), 0);
    EXPECT_EQ(bih.biSizeImage, nImage);

    // A plain AVI: the OpenDML parts stay padding.
    EXPECT_FALSE(dump->bHasIndx);
    EXPECT_EQ(dump->strOdmlId, "JUNK");
    EXPECT_TRUE(dump->stdIndexes.empty());

    // Both counts are asserted first because the loop indexes samples and idx1 with positions
    // taken from frames.
    ASSERT_EQ(dump->samples.size(), frames.size());
    ASSERT_EQ(dump->idx1.size(), frames.size());
    for (std::size_t i = 0; i < frames.size(); ++i) {
        SCOPED_TRACE(i);
        const AviDump::Sample& sample = dump->samples[i];
        // An assertion and not an expectation: the memcmp below reads nImage bytes, so a shorter
        // sample has to end the test before that.
        ASSERT_EQ(sample.nSize, nImage);
        const std::vector<std::uint8_t> bytes = ReadSample(strFile, sample);
        ASSERT_EQ(bytes.size(), nImage);
        EXPECT_EQ(std::memcmp(bytes.data(), frames[i].GetBits(), nImage), 0) << "rows and their padding, as stored";
        EXPECT_EQ(dump->idx1[i].strId, "00db");
        EXPECT_NE(dump->idx1[i].nFlags & AVIIF_KEYFRAME, 0u);
        // Index offsets count from nFirstMoviPos and not from the start of the file, so the
        // sample's file position is reduced by it before comparing.
        EXPECT_EQ(dump->idx1[i].nOffset, sample.nPos - dump->nFirstMoviPos);
        EXPECT_EQ(dump->idx1[i].nSize, nImage);
    }
}

// Width 320 needs no row padding, while 1, 5 and 321 each need one byte: 3 becomes 4, 15 becomes
// 16 and 963 becomes 964. The last entry covers a file with a single frame.
INSTANTIATE_TEST_SUITE_P(Sizes, AviWriterHeaders,
                         ::testing::Values(Geometry{320, 240, 3}, Geometry{1, 1, 2}, Geometry{5, 4, 3},
                                           Geometry{321, 7, 2}, Geometry{5, 3, 1}),
                         [](const ::testing::TestParamInfo<Geometry>& param) {
                             // Gives names such as 320x240x3. GoogleTest accepts just letters,
                             // digits and underscores here, and the names must differ within the
                             // suite.
                             return std::to_string(param.param.nWidth) + "x" + std::to_string(param.param.nHeight) +
                                    "x" + std::to_string(param.param.nFrames);
                         });

// The replaced file must have the mode of the old one, although the save puts new content under
// the name.
TEST(AviWriter, ReplacesAnExistingFileAndKeepsItsPermissions)
{
    TempDir dir;
    const std::string strFile = dir.File("clip.avi");
    WriteFile(strFile, {'o', 'l', 'd'});
    // Set with chmod so that the umask of whoever runs the tests has no say in the starting mode.
    ASSERT_EQ(::chmod(strFile.c_str(), 0640), 0);
    BoxRecorder boxes;

    ASSERT_TRUE(SaveFrames(strFile.c_str(), MakeFrames(8, 6, 2)).bOk);

    EXPECT_TRUE(boxes.Texts().empty());
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"clip.avi"});
    std::string strError;
    const auto dump = DumpAvi(strFile, &strError);
    ASSERT_TRUE(dump) << strError;
    EXPECT_EQ(dump->samples.size(), 2u);
    struct stat st;
    ASSERT_EQ(::stat(strFile.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

// Saving over someone else's file gives the new file the old one's owner and group as far as the
// saver may: root keeps both, a member of the file's group keeps the group, anyone else still
// saves. Each save runs in a child process that has become the saver.
TEST(AviWriter, ReplacingAFileKeepsItsOwnerWhereTheSaverMay)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to hand files to other users";
    // Plain numbers are enough: chown and setresuid take ids that belong to no account, so the
    // test needs no users set up.
    constexpr uid_t kOwner = 4101, kSaver = 4102;
    constexpr gid_t kGroup = 4201, kSaverGroup = 4202;
    // One saver and the result it should get. memberOf lists the supplementary groups, and the
    // last two fields are the owner and group expected on the new file.
    const struct Case {
        const char* pszName;
        uid_t nSaver;
        gid_t nSaverGroup;
        std::vector<gid_t> memberOf;
        mode_t nMode;
        uid_t nOwnerAfter;
        gid_t nGroupAfter;
    } cases[] = {
        {"root", 0, 0, {}, 0640, kOwner, kGroup},
        {"group member", kSaver, kSaverGroup, {kGroup}, 0660, kSaver, kGroup},
        {"stranger", kSaver, kSaverGroup, {}, 0666, kSaver, kSaverGroup},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        TempDir dir;
        // The saver may be neither the folder's owner nor in its group, yet it has to create and
        // rename files here. Without the sticky bit, write access to the folder is enough to
        // replace another user's file.
        ASSERT_EQ(::chmod(dir.Path().c_str(), 0777), 0);
        const std::string strFile = dir.File("clip.avi");
        WriteFile(strFile, {'o', 'l', 'd'});
        ASSERT_EQ(::chown(strFile.c_str(), kOwner, kGroup), 0);
        // The modes give each saver write access by a different route: 0660 through the group,
        // 0666 as anyone. Root needs neither.
        ASSERT_EQ(::chmod(strFile.c_str(), c.nMode), 0);

        // Giving up root cannot be undone within a process, so a child does it and the test itself
        // stays root for the next case and for the checks.
        const pid_t pid = ::fork();
        if (pid == 0) {
            // The order matters: groups first, then the group id, then the user id, because the
            // right to change the first two goes with root. Setting the real, effective and saved
            // ids together leaves no way back.
            const bool bBecame = ::setgroups(c.memberOf.size(), c.memberOf.data()) == 0 &&
                                 ::setresgid(c.nSaverGroup, c.nSaverGroup, c.nSaverGroup) == 0 &&
                                 ::setresuid(c.nSaver, c.nSaver, c.nSaver) == 0;
            BoxRecorder boxes;
            // The parent cannot see the child's recorder, so the outcome travels in the exit
            // status. Leaving through _exit keeps the child from running the destructors and exit
            // handlers it inherited from the test program.
            const bool bSaved = bBecame && SaveFrames(strFile.c_str(), MakeFrames(8, 6, 2)).bOk;
            ::_exit(bSaved && boxes.Texts().empty() ? 0 : 1);
        }
        int nStatus = -1;
        ASSERT_EQ(::waitpid(pid, &nStatus, 0), pid);
        ASSERT_TRUE(WIFEXITED(nStatus) && WEXITSTATUS(nStatus) == 0) << "the save failed";

        struct stat st;
        ASSERT_EQ(::stat(strFile.c_str(), &st), 0);
        // The old content is the three bytes 'o', 'l', 'd', so a length of 3 means it is still
        // there.
        EXPECT_NE(st.st_size, 3) << "the file was not replaced";
        EXPECT_EQ(st.st_uid, c.nOwnerAfter);
        EXPECT_EQ(st.st_gid, c.nGroupAfter);
        // The mask takes in the set-id and sticky bits too, so none of them may appear on the new
        // file.
        EXPECT_EQ(st.st_mode & 07777, c.nMode);
        EXPECT_EQ(dir.Names(), std::vector<std::string>{"clip.avi"});
    }
}

// In a folder that keeps each file's owner (sticky, as /tmp), a file that its saver may write to
// but not replace is refused when the save opens it, before any frame, not when the finished
// file is to take its place: only the file's owner, the folder's owner and root replace it. In
// such a folder that others may write to, the folder's owner and root too keep off a file another
// user planted there (a file everyone may write, or a hard link to one), as the kernel's rule for
// files in shared folders (fs.protected_regular) has it, whatever that setting says: the saved
// video would stay the planter's (or keep the planted file's mode), to rewrite at will.
TEST(AviWriter, InAStickyFolderAnotherUsersFileIsRefusedAtTheOpen)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to hand files to other users";
    constexpr uid_t kOwner = 4101, kSaver = 4102;
    const struct Case {
        const char* pszName;
        uid_t nSaver;
        uid_t nFolderOwner;
        bool bReplaced;
        mode_t nFolderMode = 01777;
        bool bHardLink = false;  // the file is a hard link to one in another folder
    } cases[] = {
        {"another user", kSaver, 0, false},
        {"the file's owner", kOwner, 0, true},
        {"the folder's owner, another user's file", kSaver, kSaver, false},
        {"the folder's owner, in a folder only it writes", kSaver, kSaver, true, 01755},
        {"root, the file of the folder's owner", 0, kOwner, true},
        {"root, a file another user planted", 0, 0, false},
        {"root, a hard link another user planted", 0, 0, false, 01777, true},
        {"root, a file another user planted in a folder of the group", 0, 0, false, 01775},
        {"root, another user's file in a folder only its owner writes", 0, 0, true, 01755},
    };
    constexpr int kRefusedAtTheOpen = 3;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        TempDir dir;
        const std::string strShared = dir.File("shared");
        ASSERT_EQ(::mkdir(strShared.c_str(), 0700), 0);
        ASSERT_EQ(::chown(strShared.c_str(), c.nFolderOwner, c.nFolderOwner), 0);
        ASSERT_EQ(::chmod(strShared.c_str(), c.nFolderMode), 0);
        ASSERT_EQ(::chmod(dir.Path().c_str(), 0755), 0);
        const std::string strFile = strShared + "/clip.avi";
        const std::string strWritten = c.bHardLink ? dir.File("elsewhere.avi") : strFile;
        WriteFile(strWritten, {'o', 'l', 'd'});
        ASSERT_EQ(::chown(strWritten.c_str(), kOwner, kOwner), 0);
        ASSERT_EQ(::chmod(strWritten.c_str(), 0666), 0);
        if (c.bHardLink) {
            ASSERT_EQ(::link(strWritten.c_str(), strFile.c_str()), 0);
        }

        const pid_t pid = ::fork();
        if (pid == 0) {
            const bool bBecame = ::setgroups(0, nullptr) == 0 && ::setresgid(c.nSaver, c.nSaver, c.nSaver) == 0 &&
                                 ::setresuid(c.nSaver, c.nSaver, c.nSaver) == 0;
            BoxRecorder boxes;
            const SaveOutcome outcome = bBecame ? SaveFrames(strFile.c_str(), MakeFrames(8, 6, 2)) : SaveOutcome{};
            const bool bRefusedAtTheOpen =
                boxes.Boxes().size() == 1 && boxes.Boxes()[0].strText == "Error: AVIFileOpenWrite" &&
                boxes.Boxes()[0].strReason == strFile + ": it is another user's file in a folder that keeps each "
                                                        "file's owner (sticky), so it cannot be replaced";
            ::_exit(outcome.bOk && boxes.Texts().empty() ? 0 : bRefusedAtTheOpen ? kRefusedAtTheOpen : 1);
        }
        int nStatus = -1;
        ASSERT_EQ(::waitpid(pid, &nStatus, 0), pid);
        ASSERT_TRUE(WIFEXITED(nStatus)) << nStatus;
        EXPECT_EQ(WEXITSTATUS(nStatus), c.bReplaced ? 0 : kRefusedAtTheOpen);
        EXPECT_EQ(ReadFile(strFile).size() == 3, !c.bReplaced);
        if (c.bHardLink) {
            EXPECT_EQ(ReadFile(strWritten).size(), 3u) << "the file linked to was written through";
        }
        EXPECT_EQ(dir.Names(), c.bHardLink ? (std::vector<std::string>{"elsewhere.avi", "shared"})
                                           : std::vector<std::string>{"shared"});
        std::vector<std::string> shared;
        for (const auto& entry : std::filesystem::directory_iterator(strShared))
            shared.push_back(entry.path().filename().string());
        EXPECT_EQ(shared, std::vector<std::string>{"clip.avi"});
    }
}

// Sets or clears attribute flags (chattr) on a file; false where the file system keeps none.
bool SetAttributes(const std::string& strPath, int nFlags)
{
    // Opened for reading because a file marked immutable or append-only refuses a plain open for
    // writing, and this function must still be able to clear the mark.
    const int fd = ::open(strPath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    // The call sets the flags as a whole and does not add to them, which is why passing 0 removes
    // the mark again.
    const bool bSet = ::ioctl(fd, FS_IOC_SETFLAGS, &nFlags) == 0;
    ::close(fd);
    return bSet;
}

// An immutable or append-only file, or any in a folder marked so, can never take the finished
// file's place (nor can the temporary file leave such a folder): refused at the open.
TEST(AviWriter, ImmutableOrAppendOnlyTargetIsRefusedAtTheOpen)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to set immutable and append-only attributes";
    // bOnTheFolder selects which of the two gets the flags, and bTargetExists whether there is an
    // old file to keep. An append-only folder lets files be created but not renamed or removed.
    const struct Case {
        const char* pszName;
        bool bOnTheFolder;
        int nFlags;
        bool bTargetExists;
        const char* pszReason;
    } cases[] = {
        {"append-only file", false, FS_APPEND_FL, true, "it is marked immutable or append-only, so it cannot be replaced"},
        {"immutable file", false, FS_IMMUTABLE_FL, true, "it is marked immutable or append-only, so it cannot be replaced"},
        {"file in an append-only folder", true, FS_APPEND_FL, true,
         "its folder is marked immutable or append-only, so no file there can be replaced or added"},
        {"new file in an append-only folder", true, FS_APPEND_FL, false,
         "its folder is marked immutable or append-only, so no file there can be replaced or added"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        TempDir dir;
        const std::string strFolder = dir.File("folder");
        ASSERT_EQ(::mkdir(strFolder.c_str(), 0755), 0);
        const std::string strFile = strFolder + "/clip.avi";
        if (c.bTargetExists)
            WriteFile(strFile, {'o', 'l', 'd'});
        const std::string strMarked = c.bOnTheFolder ? strFolder : strFile;
        // The mark comes after the old file is written, since the marked file would refuse that
        // write.
        if (!SetAttributes(strMarked, c.nFlags))
            GTEST_SKIP() << "the file system here keeps no attributes";
        BoxRecorder boxes;
        const SaveOutcome outcome = SaveFrames(strFile.c_str(), MakeFrames(4, 2, 2));
        // The names are collected while the mark is still on, so they show what the save itself
        // left in the folder.
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(strFolder))
            names.push_back(entry.path().filename().string());
        // Cleared before the checks on the outcome, because a failed assertion ends the test and a
        // marked file cannot be deleted, even by root.
        ASSERT_TRUE(SetAttributes(strMarked, 0));

        EXPECT_FALSE(outcome.bOk);
        ASSERT_EQ(boxes.Boxes().size(), 1u);
        EXPECT_EQ(boxes.Boxes()[0].strText, "Error: AVIFileOpenWrite");
        EXPECT_EQ(boxes.Boxes()[0].strReason, strFile + ": " + c.pszReason);
        // Where there was no target the folder must be empty: in an append-only folder a temporary
        // file, once created, could not be removed again.
        EXPECT_EQ(names, c.bTargetExists ? std::vector<std::string>{"clip.avi"} : std::vector<std::string>{});
        if (c.bTargetExists) {
            EXPECT_EQ(ReadFile(strFile), (std::vector<std::uint8_t>{'o', 'l', 'd'}));
        }
    }
}

// A bare name is the current directory's, as it was when the file was opened: the file dialog
// may move the current directory later, and the AVI must still land where it was asked for.
TEST(AviWriter, BareNameIsTakenInTheCurrentDirectoryWhenOpened)
{
    TempDir dir, other;
    char szOldCwd[4096];
    // The current directory belongs to the whole process, so it is kept here and restored for the
    // tests that follow.
    ASSERT_TRUE(::getcwd(szOldCwd, sizeof(szOldCwd)));
    ASSERT_EQ(::chdir(dir.Path().c_str()), 0);
    const CFrameList frames = MakeFrames(4, 4, 2);
    {
        BoxRecorder boxes;
        CAviWriter obj("bare.avi", 15);
        // The open has to come before the change of directory, as this is the step that fixes
        // which folder the bare name means.
        ASSERT_TRUE(obj.OpenWrite());
        ASSERT_EQ(::chdir(other.Path().c_str()), 0);
        ASSERT_TRUE(obj.CopyFormat(0, frames) && obj.CreateStream() && obj.MakeCompressedStream());
        ASSERT_TRUE(obj.WriteFrame(0, frames) && obj.WriteFrame(1, frames));
        // The writer is still alive here with both frames written. The file is expected under its
        // name only once the closing brace has destroyed the writer.
        EXPECT_FALSE(FileExists(dir.File("bare.avi"))) << "the target appears only when the file is complete";
    }
    ASSERT_EQ(::chdir(szOldCwd), 0);
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"bare.avi"});
    EXPECT_TRUE(other.Names().empty());
}

// Folders (and targets) that cannot take the file: the open step fails, says why once, and
// nothing is created anywhere, before any frame is written.
TEST(AviWriter, UnwritableTargetShowsOpenWriteErrorOnly)
{
    TempDir dir;
    WriteFile(dir.File("plain"), {'x'});
    ASSERT_EQ(::mkdir(dir.File("folder.avi").c_str(), 0755), 0);
    // The link names itself, and a relative link target is looked up beside the link, so following
    // it never ends.
    ASSERT_EQ(::symlink("loop.avi", dir.File("loop.avi").c_str()), 0);
    struct Case {
        std::string strTarget;
        const char* pszReason;  // nullptr: any reason
    };
    // The long name is 252 + 4 = 256 bytes, one more than the usual limit of 255 for a single
    // name. The entry in /proc leaves its reason open, as that depends on how the system refuses
    // the file.
    std::vector<Case> cases = {
        {dir.File("missing/out.avi"), "its folder does not exist"},
        {dir.File("plain/out.avi"), "a part of its path is not a folder"},
        {dir.File("folder.avi"), "it is a folder"},
        {dir.File(""), "it is a folder"},
        {dir.File("folder.avi/"), "it is a folder"},
        {dir.File("plain/"), "its name ends in '/', but it is not a folder"},
        {dir.File("new.avi/"), "its name ends in '/', but it is not a folder"},
        {dir.File(std::string(252, 'y') + ".avi"), "its name is too long"},
        {dir.File("loop.avi"), "its path has too many symbolic links"},
        {"/proc/mendo-writer-test.avi", nullptr},
    };
    // Permission bits do not stop root; the read-only folder counts only where they apply.
    const std::string strLocked = dir.File("locked");
    ASSERT_EQ(::mkdir(strLocked.c_str(), 0555), 0);
    // Asks the system instead of testing for root, so the case is added just where the mode really
    // denies writing.
    if (::access(strLocked.c_str(), W_OK) != 0)
        cases.push_back({strLocked + "/out.avi", "permission to write there is denied"});
    // Taken after all the fixtures are in place, so that one comparison at the end shows none of
    // the cases added or removed anything.
    const std::vector<std::string> namesBefore = dir.Names();

    for (const Case& c : cases) {
        SCOPED_TRACE(c.strTarget);
        const int nInitBefore = avifile::LibraryInitCount();
        BoxRecorder boxes;
        {
            // The inner scope destroys the writer before the checks, so they also cover its
            // destructor: no second box, and the library count back where it was.
            CAviWriter obj(c.strTarget.c_str(), 15);
            EXPECT_FALSE(obj.OpenWrite());
        }
        ASSERT_EQ(boxes.Boxes().size(), 1u);
        EXPECT_EQ(boxes.Boxes()[0].strText, "Error: AVIFileOpenWrite");
        if (c.pszReason) {
            // The reason starts with the path as the caller gave it, including a trailing slash.
            EXPECT_EQ(boxes.Boxes()[0].strReason, c.strTarget + ": " + c.pszReason);
        }
        EXPECT_EQ(boxes.Boxes()[0].strCaption, "Error");
        EXPECT_EQ(boxes.Boxes()[0].uType, MB_ICONERROR);
        EXPECT_FALSE(boxes.Boxes()[0].bOwned);
        EXPECT_EQ(avifile::LibraryInitCount(), nInitBefore);
    }
    EXPECT_EQ(dir.Names(), namesBefore);
}

// A save through a symbolic link replaces what the link leads to and keeps the link, and one
// through a link that leads nowhere creates its target, as cp does. In a folder everyone may
// write to and that keeps its entries' owners (sticky), only the saver's own links and those of
// the folder's owner are followed, as the kernel follows them: another user's link there, to the
// file or to a folder on the way, is refused, and the file it leads to stays.
TEST(AviWriter, SymbolicLinksAreFollowedWhereTheKernelWouldFollowThem)
{
    constexpr uid_t kOther = 4103;
    // nLinkOwner against nFolderOwner and the saver, who is root throughout, decides whether a
    // link is followed, but only where the folder mode is 01777. In the 0755 and 0777 rows another
    // user's link is followed.
    const struct Case {
        const char* pszName;
        mode_t nFolderMode;
        uid_t nFolderOwner;
        uid_t nLinkOwner;
        bool bDangling;
        bool bFolderLink;  // the link is a folder on the path, not the file at its end
        bool bFollowed;
    } cases[] = {
        {"the saver's link", 01777, 0, 0, false, false, true},
        {"the saver's dangling link", 01777, 0, 0, true, false, true},
        {"the saver's link to a folder", 01777, 0, 0, false, true, true},
        {"another user's link in a private folder", 0755, 0, kOther, false, false, true},
        {"another user's link in a folder all may write to", 0777, 0, kOther, false, false, true},
        {"the folder owner's link in a shared folder", 01777, kOther, kOther, false, false, true},
        {"another user's link in a shared folder", 01777, 0, kOther, false, false, false},
        {"another user's dangling link in a shared folder", 01777, 0, kOther, true, false, false},
        {"another user's link to a folder in a shared folder", 01777, 0, kOther, false, true, false},
    };
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to plant other users' links";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        TempDir dir;
        const std::string strShared = dir.File("shared");
        ASSERT_EQ(::mkdir(strShared.c_str(), 0700), 0);
        // The real file lies outside the shared folder, so the shared folder's rules can affect it
        // only by way of the link.
        const std::string strFile = dir.File("own.avi");
        if (!c.bDangling)
            WriteFile(strFile, {'o', 'l', 'd'});
        const std::string strLink = strShared + (c.bFolderLink ? "/folder" : "/report.avi");
        // A folder link leads back to the temporary folder itself, so shared/folder/own.avi and
        // own.avi are the same file and one set of checks serves both kinds of link.
        ASSERT_EQ(::symlink(c.bFolderLink ? dir.Path().c_str() : strFile.c_str(), strLink.c_str()), 0);
        const std::string strTarget = c.bFolderLink ? strLink + "/own.avi" : strLink;
        // lchown changes the link itself; chown would follow it and hand over the file, or fail on
        // a dangling link.
        ASSERT_EQ(::lchown(strLink.c_str(), c.nLinkOwner, c.nLinkOwner), 0);
        ASSERT_EQ(::chown(strShared.c_str(), c.nFolderOwner, c.nFolderOwner), 0);
        ASSERT_EQ(::chmod(strShared.c_str(), c.nFolderMode), 0);
        BoxRecorder boxes;

        const SaveOutcome outcome = SaveFrames(strTarget.c_str(), MakeFrames(4, 2, 2));

        struct stat st;
        // lstat looks at the link and not at what it leads to, so a save that had put a regular
        // file in its place would be noticed.
        ASSERT_EQ(::lstat(strLink.c_str(), &st), 0);
        EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link stays a link";
        if (c.bFollowed) {
            EXPECT_TRUE(outcome.bOk);
            EXPECT_TRUE(boxes.Boxes().empty());
            std::string strError;
            EXPECT_TRUE(DumpAvi(strFile, &strError)) << strError;
        } else {
            EXPECT_FALSE(outcome.bOk);
            ASSERT_EQ(boxes.Boxes().size(), 1u);
            EXPECT_EQ(boxes.Boxes()[0].strText, "Error: AVIFileOpenWrite");
            EXPECT_EQ(boxes.Boxes()[0].strReason,
                      strTarget + ": it is a symbolic link that another user made in a folder shared by all, "
                                "which is not followed");
            // A refused dangling link must not have its target created, and a refused link to an
            // existing file must leave that file in place.
            EXPECT_EQ(FileExists(strFile), !c.bDangling);
            if (!c.bDangling) {
                EXPECT_EQ(ReadFile(strFile), (std::vector<std::uint8_t>{'o', 'l', 'd'}));
            }
        }
        const std::vector<std::string> after = {"own.avi", "shared"};
        // own.avi is missing in one situation: a dangling link that was refused. A followed
        // dangling link creates it, and in the other cases it was there from the start.
        EXPECT_EQ(dir.Names(), c.bFollowed || !c.bDangling ? after : std::vector<std::string>{"shared"});
    }
}

// The failure comes after the open has succeeded, so this covers giving up a save that is already
// under way: the old file must survive the writer's destruction.
TEST(AviWriter, RefusedStreamDescriptionShowsCreateStreamErrorAndLeavesTheTarget)
{
    TempDir dir;
    const std::string strFile = dir.File("keep.avi");
    WriteFile(strFile, {'o', 'l', 'd'});
    const CFrameList frames = MakeFrames(4, 2, 1);
    BoxRecorder boxes;
    {
        // A rate of 0 frames per second describes no playable stream.
        CAviWriter obj(strFile.c_str(), 0);
        ASSERT_TRUE(obj.OpenWrite());
        ASSERT_TRUE(obj.CopyFormat(0, frames));
        // The rate is not refused by the two calls before; the error belongs to this step and
        // names it.
        EXPECT_FALSE(obj.CreateStream());
    }
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{"Error: AVIFileCreateStream"});
    EXPECT_EQ(ReadFile(strFile), (std::vector<std::uint8_t>{'o', 'l', 'd'}));
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"keep.avi"});
}

TEST(AviWriter, FormatWithoutItsColourTableShowsSetFormatError)
{
    TempDir dir;
    const std::string strFile = dir.File("eight.avi");
    CFrameList frames(1);
    // At 8 bits per pixel the values are indexes into a colour table, so a header alone does not
    // describe the picture.
    ASSERT_TRUE(frames[0].Create(4, 4, 8));
    BoxRecorder boxes;
    {
        CAviWriter obj(strFile.c_str(), 15);
        ASSERT_TRUE(obj.OpenWrite() && obj.CopyFormat(0, frames) && obj.CreateStream());
        // The stream is created without complaint, and the format is refused one step later, as
        // the box's text confirms.
        EXPECT_FALSE(obj.MakeCompressedStream());
    }
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{"Error: AVIStreamSetFormat"});
    EXPECT_TRUE(dir.Names().empty());
}

// A frame that cannot be stored, whether the writer or the library refuses it: the save stops
// there, and the old file stays.
TEST(AviWriter, RefusedFrameShowsStreamWriteErrorOnceAndKeepsTheOldFile)
{
    // nRefused counts from 0 while the case names count from 1, so "other size at frame 3" has
    // nRefused 2.
    const struct Case {
        const char* pszName;
        int nRefused;
        bool bEmpty;  // else a frame of another size than the stream's
    } cases[] = {
        {"other size at frame 3", 2, false},
        {"empty frame 2", 1, true},
        {"empty frame 3", 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        TempDir dir;
        const std::string strFile = dir.File("keep.avi");
        WriteFile(strFile, {'o', 'l', 'd'});
        CFrameList frames = MakeFrames(6, 4, 4);
        // At 24 bits a row of 7 pixels takes 24 bytes against 20 for 6 pixels, so the image is 96
        // bytes where the stream expects 80.
        frames[std::size_t(c.nRefused)] = c.bEmpty ? CDib() : MakeFrame(7, 4, 99);
        BoxRecorder boxes;

        const SaveOutcome outcome = SaveFrames(strFile.c_str(), frames);

        EXPECT_FALSE(outcome.bOk);
        // The index of the refused frame equals the number written before it: with frame index 2
        // refused, frames 0 and 1 went in. Good frames after it are not tried, or the count would
        // be higher.
        EXPECT_EQ(outcome.nFramesWritten, c.nRefused);
        EXPECT_EQ(boxes.Texts(), std::vector<std::string>{"Error: AVIStreamWrite"});
        EXPECT_EQ(ReadFile(strFile), (std::vector<std::uint8_t>{'o', 'l', 'd'}));
        EXPECT_EQ(dir.Names(), std::vector<std::string>{"keep.avi"});
    }
}

TEST(AviWriter, FramePositionsAreBoundTested)
{
    TempDir dir;
    const CFrameList frames = MakeFrames(4, 2, 2);
    const std::string strFile = dir.File("x.avi");
    BoxRecorder boxes;
    CAviWriter obj(strFile.c_str(), 15);
    // Called before OpenWrite, which shows that the position is tested without an open file. With
    // two frames, 2 is the first position past the end.
    EXPECT_THROW(obj.CopyFormat(2, frames), std::out_of_range);
    // A negative position must be caught too and not slip through when it is turned into an
    // unsigned index.
    EXPECT_THROW(obj.CopyFormat(-1, frames), std::out_of_range);
    ASSERT_TRUE(obj.OpenWrite() && obj.CopyFormat(0, frames) && obj.CreateStream() && obj.MakeCompressedStream());
    // All the earlier steps have succeeded, so the exception can come from the position alone and
    // not from a stream that is not ready.
    EXPECT_THROW(obj.WriteFrame(2, frames), std::out_of_range);
}

} // namespace
