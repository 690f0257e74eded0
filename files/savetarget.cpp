#include "files/savetarget.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "system/failure.h"

namespace avifile {
namespace {
// Room for the dot, the random part and the suffix within a file name's 255 bytes.
constexpr std::size_t kMaxTempStem = 200;
constexpr int kTempAttempts = 64;
constexpr int kRandomChars = 8;
// What a user finds beside the target when a save was cut off by a kill or a power cut.
constexpr char kTempInfix[] = ".mendora-unfinished-";
constexpr char kTempSuffix[] = ".tmp";
// The temporary is private to its owner until it has the owner and group it keeps: nobody else
// can open it meanwhile and read the new content through that descriptor later.
constexpr mode_t kTempFileMode = 0600;
constexpr mode_t kNewFileMode = 0666;  // narrowed by the umask, as any new file is
constexpr mode_t kPermissionBits = 0777;

constexpr int kMaxLinks = 40;  // as many as the kernel follows in one path

std::atomic<bool> g_bRenameNoReplaceRefused{false};

bool SetReason(int nErrno, const char* pszReason)
{
    SetFailure(pszReason);
    errno = nErrno;
    return false;
}

// Whether the kernel's rule for links in shared folders (fs.protected_symlinks) lets this process
// follow a link it found in the folder dirFd: not in a sticky folder that everyone may write to,
// unless the link is the saver's own or the folder owner's. A link another user planted in /tmp
// would otherwise make a save by root replace a file of root's.
bool MayFollowLink(int dirFd, const struct stat& link)
{
    struct stat dir;
    if (::fstat(dirFd, &dir) != 0)
        return false;
    const bool bShared = (dir.st_mode & S_ISVTX) && (dir.st_mode & S_IWOTH);
    return !bShared || link.st_uid == ::geteuid() || link.st_uid == dir.st_uid;
}

// Whether fd carries the immutable or the append-only attribute (chattr +i, +a); false where the
// file system keeps no such attributes.
bool HasLockingAttribute(int fd)
{
    int nFlags = 0;
    return ::ioctl(fd, FS_IOC_GETFLAGS, &nFlags) == 0 && (nFlags & (FS_IMMUTABLE_FL | FS_APPEND_FL));
}

// Whether the file carries an attribute under which it is never replaced.
bool IsLocked(int dirFd, const std::string& strName)
{
    const int fd = ::openat(dirFd, strName.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool bLocked = HasLockingAttribute(fd);
    ::close(fd);
    return bLocked;
}

// Whether the rename that puts the finished file in place may replace this file: in a folder
// that keeps each file's owner (the sticky bit, as /tmp has it), only the file's owner, the
// folder's owner and root may. Where others may write to that folder, neither root nor the
// folder's owner may either, unless the file is the folder owner's: a file another user put there
// (one everyone may write, a hard link) would pass its owner or its mode on to the saved video,
// and the planter could rewrite it. That is the kernel's own rule for opening such files
// (fs.protected_regular=2), kept whatever the setting says.
bool MayReplaceIn(int dirFd, const struct stat& file)
{
    struct stat dir;
    if (::fstat(dirFd, &dir) != 0 || !(dir.st_mode & S_ISVTX))
        return true;
    const uid_t uid = ::geteuid();
    if (uid == file.st_uid || file.st_uid == dir.st_uid)
        return true;
    if (dir.st_mode & (S_IWGRP | S_IWOTH))
        return false;
    return uid == 0 || uid == dir.st_uid;
}

// Pushes the names of strPath on pStack so that the first is on top; "" and "." name nothing.
void PushNames(const std::string& strPath, std::vector<std::string>* pStack)
{
    std::vector<std::string> names;
    for (std::size_t nStart = 0; nStart <= strPath.size();) {
        std::size_t nEnd = strPath.find('/', nStart);
        if (nEnd == std::string::npos)
            nEnd = strPath.size();
        if (nEnd > nStart && strPath.compare(nStart, nEnd - nStart, ".") != 0)
            names.push_back(strPath.substr(nStart, nEnd - nStart));
        nStart = nEnd + 1;
    }
    pStack->insert(pStack->end(), names.rbegin(), names.rend());
}

// A folder held open while a path is walked.
class HeldFolder {
public:
    explicit HeldFolder(int fd) : m_fd(fd) {}
    ~HeldFolder()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    HeldFolder(const HeldFolder&) = delete;
    HeldFolder& operator=(const HeldFolder&) = delete;
    int Fd() const { return m_fd; }
    // Holds fd instead; false (errno kept) when it is none.
    bool Reset(int fd)
    {
        if (fd < 0)
            return false;
        ::close(m_fd);
        m_fd = fd;
        return true;
    }
    int Release() { return std::exchange(m_fd, -1); }

private:
    int m_fd;
};

constexpr int kWalkFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;

// The folder and name a save to pszTarget replaces: the target itself, or what its symbolic links
// lead to, so that saving through a link keeps the link. A link that leads nowhere is written
// through, its target created. The path is walked one name at a time, so that every link on the
// way, in a folder of the path as well as at its end, is followed only where the kernel's rule
// allows it, whether or not the kernel enforces it. False (errno set, and the reason where errno
// says too little) when the path cannot name a file to replace.
bool FindTarget(const char* pszTarget, int* pDirFd, std::string* pstrName)
{
    const std::string strPath = pszTarget;
    if (strPath.empty()) {
        errno = ENOENT;
        return false;
    }
    // A path that ends in '/' names a folder, which a save cannot replace.
    bool bFolderNamed = strPath.back() == '/';
    HeldFolder dir(::open(strPath[0] == '/' ? "/" : ".", kWalkFlags));
    if (dir.Fd() < 0)
        return false;
    std::vector<std::string> names;
    PushNames(strPath, &names);
    for (int nLinks = 0;;) {
        if (names.empty()) {
            errno = EISDIR;
            return false;
        }
        const std::string strName = std::move(names.back());
        names.pop_back();
        const bool bLast = names.empty();
        if (strName == "..") {
            if (!dir.Reset(::openat(dir.Fd(), "..", kWalkFlags)))
                return false;
            continue;
        }
        struct stat st;
        const bool bFound = ::fstatat(dir.Fd(), strName.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
        if (!bFound && (errno != ENOENT || !bLast))
            return false;
        if (bFound && S_ISLNK(st.st_mode)) {
            if (++nLinks > kMaxLinks) {
                errno = ELOOP;
                return false;
            }
            if (!MayFollowLink(dir.Fd(), st))
                return SetReason(EACCES, "it is a symbolic link that another user made in a folder shared by all, "
                                         "which is not followed");
            std::string strLink(PATH_MAX, '\0');
            const ssize_t n = ::readlinkat(dir.Fd(), strName.c_str(), strLink.data(), strLink.size());
            if (n <= 0 || std::size_t(n) >= strLink.size()) {
                errno = n < 0 ? errno : n == 0 ? ENOENT : ENAMETOOLONG;
                return false;
            }
            strLink.resize(std::size_t(n));
            if (bLast && strLink.back() == '/')
                bFolderNamed = true;
            if (strLink[0] == '/' && !dir.Reset(::open("/", kWalkFlags)))
                return false;
            PushNames(strLink, &names);
            continue;
        }
        if (!bLast) {
            if (!dir.Reset(::openat(dir.Fd(), strName.c_str(), kWalkFlags | O_NOFOLLOW)))
                return false;
            continue;
        }
        if (bFolderNamed) {
            if (bFound && S_ISDIR(st.st_mode)) {
                errno = EISDIR;
                return false;
            }
            return SetReason(ENOTDIR, "its name ends in '/', but it is not a folder");
        }
        *pstrName = strName;
        break;
    }
    // The folder is synced once the file is in place, which needs it open for reading; one that
    // may only be entered still takes the file.
    const int fd = ::openat(dir.Fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    *pDirFd = fd >= 0 ? fd : dir.Release();
    return true;
}

// Whether a new file of this name can be made in the folder: found now, not when the whole video
// has been written and the finished file is to take the name.
bool NameFits(int dirFd, const std::string& strName)
{
    const long nMax = ::fpathconf(dirFd, _PC_NAME_MAX);
    if (nMax > 0 && strName.size() > std::size_t(nMax)) {
        errno = ENAMETOOLONG;
        return false;
    }
    return true;
}

std::string RandomPart()
{
    static const char kAlphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    unsigned char bytes[kRandomChars];
    if (::getrandom(bytes, sizeof(bytes), 0) != ssize_t(sizeof(bytes))) {
        static unsigned nCounter = 0;
        const unsigned nSeed = unsigned(::getpid()) * 2654435761u + ++nCounter;
        for (int i = 0; i < kRandomChars; ++i)
            bytes[i] = static_cast<unsigned char>(nSeed >> (i * 3));
    }
    std::string str;
    for (unsigned char b : bytes)
        str += kAlphabet[b % (sizeof(kAlphabet) - 1)];
    return str;
}
// The process's umask, read without changing it where the kernel tells it (/proc/self/status),
// since another thread may be creating files meanwhile.
mode_t CurrentUmask()
{
    const int fd = ::open("/proc/self/status", O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        char szStatus[4096];
        const ssize_t n = ::read(fd, szStatus, sizeof(szStatus) - 1);
        ::close(fd);
        if (n > 0) {
            szStatus[n] = '\0';
            if (const char* psz = std::strstr(szStatus, "\nUmask:"))
                return mode_t(std::strtoul(psz + 7, nullptr, 8)) & kPermissionBits;
        }
    }
    const mode_t nMask = ::umask(0);
    ::umask(nMask);
    return nMask;
}

// The new file belongs to whoever owned the one it replaces, as far as this process may give it
// away: root keeps owner and group, any other saver keeps the group when it is a member of it.
// Only then the permissions (a file with no predecessor takes a new file's), so that the file is
// never open to others under an owner or group it does not keep.
void GiveOwnerAndMode(int fd, const struct stat* pOld)
{
    if (!pOld) {
        (void)::fchmod(fd, kNewFileMode & ~CurrentUmask());
        return;
    }
    if (::fchown(fd, pOld->st_uid, pOld->st_gid) != 0 && ::fchown(fd, uid_t(-1), pOld->st_gid) != 0) {
        // Neither could be given: the file keeps the saver's own group, as a new one does.
    }
    (void)::fchmod(fd, pOld->st_mode & kPermissionBits);
}

// Gives the file strFrom the name strTo in the folder dirFd, where no file has that name; false
// (errno set) when one has it (EEXIST) or the name cannot be given. The check and the naming are
// one step in the kernel either way, so a file made under the name at any moment is never
// replaced: the rename that refuses to replace, or where the file system takes no such rename
// (EINVAL; ENOSYS where the kernel has no such call), a hard link under the new name, which is
// refused just as well, and then the old name's removal.
bool PlaceWithoutReplacing(int dirFd, const std::string& strFrom, const std::string& strTo)
{
    if (!g_bRenameNoReplaceRefused.load(std::memory_order_relaxed)) {
        if (::renameat2(dirFd, strFrom.c_str(), dirFd, strTo.c_str(), RENAME_NOREPLACE) == 0)
            return true;
        if (errno != EINVAL && errno != ENOSYS)
            return false;
    }
    if (::linkat(dirFd, strFrom.c_str(), dirFd, strTo.c_str(), 0) != 0)
        return false;
    // The file is in place; a temporary name that cannot be removed stays as a second name of it.
    (void)::unlinkat(dirFd, strFrom.c_str(), 0);
    return true;
}
} // namespace

void RefuseRenameNoReplace(bool bRefuse) { g_bRenameNoReplaceRefused.store(bRefuse, std::memory_order_relaxed); }

std::unique_ptr<ReplaceTarget> ReplaceTarget::Create(const char* pszTarget, bool bMayReplace)
{
    std::unique_ptr<ReplaceTarget> pTarget(new ReplaceTarget);
    pTarget->m_bMayReplace = bMayReplace;
    std::string strName;
    if (!FindTarget(pszTarget, &pTarget->m_dirFd, &strName))
        return nullptr;

    struct stat st;
    const bool bExists = ::fstatat(pTarget->m_dirFd, strName.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    if (!bExists && errno != ENOENT)
        return nullptr;
    // The temporary file could be made there but never renamed or removed.
    if (HasLockingAttribute(pTarget->m_dirFd)) {
        SetReason(EPERM, "its folder is marked immutable or append-only, so no file there can be replaced or added");
        return nullptr;
    }
    if (bExists) {
        if (S_ISDIR(st.st_mode)) {
            errno = EISDIR;
            return nullptr;
        }
        // The caller found the name free a moment ago.
        if (!bMayReplace) {
            SetReason(EEXIST, kNameTakenReason);
            return nullptr;
        }
        // Replacing a device or a pipe by a regular file is never what a save means.
        if (!S_ISREG(st.st_mode)) {
            errno = EINVAL;
            return nullptr;
        }
        if (IsLocked(pTarget->m_dirFd, strName)) {
            SetReason(EPERM, "it is marked immutable or append-only, so it cannot be replaced");
            return nullptr;
        }
        // A read-only file is not replaced, as it could not be overwritten either.
        if (::faccessat(pTarget->m_dirFd, strName.c_str(), W_OK, AT_EACCESS) != 0)
            return nullptr;
        if (!MayReplaceIn(pTarget->m_dirFd, st)) {
            SetReason(EPERM, "it is another user's file in a folder that keeps each file's owner (sticky), so it "
                             "cannot be replaced");
            return nullptr;
        }
    } else if (!NameFits(pTarget->m_dirFd, strName)) {
        return nullptr;
    }

    // No signal reaches this thread between the file's creation and its name being armed for
    // removal (or its place given up, when no file was made); one that comes meanwhile is taken
    // once that is done.
    {
        const InterruptionsHeld held;
        pTarget->m_removal.Claim(pTarget->m_dirFd);
        if (!pTarget->CreateTemp(strName)) {
            const int nErrno = errno;
            pTarget->m_removal.Release();
            errno = nErrno;
            return nullptr;
        }
        pTarget->m_removal.Arm();
    }
    if (bExists)
        pTarget->m_replaced = st;
    pTarget->m_strTarget = std::move(strName);
    return pTarget;
}

bool ReplaceTarget::CreateTemp(const std::string& strName)
{
    const std::string strStem = "." + strName.substr(0, kMaxTempStem) + kTempInfix;
    for (int i = 0; i < kTempAttempts; ++i) {
        std::string strTemp = strStem + RandomPart() + kTempSuffix;
        m_removal.SetName(strTemp.c_str());
        m_fd = ::openat(m_dirFd, strTemp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kTempFileMode);
        if (m_fd >= 0) {
            m_strTemp = std::move(strTemp);
            return true;
        }
        if (errno != EEXIST)
            return false;
    }
    return false;
}

ReplaceTarget::~ReplaceTarget()
{
    Discard();
    if (m_dirFd >= 0)
        ::close(m_dirFd);
}

bool ReplaceTarget::Commit()
{
    if (m_fd < 0) {
        errno = EBADF;
        return false;
    }
    GiveOwnerAndMode(m_fd, m_replaced ? &*m_replaced : nullptr);
    bool bOk = ::fsync(m_fd) == 0;
    int nErrno = errno;
    const int fd = m_fd;
    m_fd = -1;
    if (::close(fd) != 0 && bOk) {
        bOk = false;
        nErrno = errno;
    }
    if (bOk && !(m_bMayReplace ? ::renameat(m_dirFd, m_strTemp.c_str(), m_dirFd, m_strTarget.c_str()) == 0
                               : PlaceWithoutReplacing(m_dirFd, m_strTemp, m_strTarget))) {
        bOk = false;
        nErrno = errno;
        if (nErrno == EEXIST && !m_bMayReplace)
            SetFailure(kNameTakenReason);
    }
    if (!bOk) {
        ::unlinkat(m_dirFd, m_strTemp.c_str(), 0);
        m_strTemp.clear();
        m_removal.Release();
        errno = nErrno;
        return false;
    }
    m_strTemp.clear();
    m_removal.Release();
    // The rename itself reaches the disk with the folder. Some file systems cannot sync a folder;
    // the file is in place by then, so that is no failure of the save.
    (void)::fsync(m_dirFd);
    return true;
}

void ReplaceTarget::Discard()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (!m_strTemp.empty()) {
        ::unlinkat(m_dirFd, m_strTemp.c_str(), 0);
        m_strTemp.clear();
    }
    // Only once the name is gone: a signal before this still removes it.
    m_removal.Release();
}

} // namespace avifile
