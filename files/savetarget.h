// The file a save replaces, and the temporary file the save is written to.
//
// A new AVI is written under a fresh hidden name in the target's folder and takes the target's
// name only once it is complete and on disk (fsync, then rename, then fsync of the folder), so a
// save that fails halfway leaves the old file exactly as it was. The temporary is readable by its
// owner only while it is written; when it is complete it gets the old file's owner and group
// (where the process may give them) and only then the old one's permission bits, without setuid,
// setgid and sticky (a new file's, for a file that replaces none). The folder is
// held open from the start: a bare name is taken relative to the current directory once, when
// the file is created, and a later change of directory moves nothing.
//
// The temporary name says what the file is: ".clip.avi.mendora-unfinished-1a2B3c4D.tmp" beside
// clip.avi. It is removed when the save fails, and when a signal ends the process during the
// save (removalonsignal.h); only a kill that no process can answer (SIGKILL, a
// power cut) leaves one behind.
//
// A save that was not told it may replace a file takes the name only while no file has it: a
// file that another program made under that name while the video was written is kept, and the
// save fails. The rename itself refuses to replace (RENAME_NOREPLACE); where the file system
// takes no such rename (NFS), the finished file gets the name as a second link, which is refused
// as well where the name is taken, and then loses its temporary name.
#pragma once

#include <sys/stat.h>

#include <memory>
#include <optional>
#include <string>

#include "files/removalonsignal.h"

namespace avifile {

class ReplaceTarget {
public:
    // Creates the temporary file beside pszTarget, or beside the file its symbolic links lead
    // to where the kernel would follow them; null (errno set, and the failure's reason where
    // errno says too little) when the folder cannot be written, the name cannot be made there, or
    // the target is a folder, not a regular file, read-only, or reached through another user's
    // link in a shared folder. With bMayReplace false the file must not exist: one that does
    // fails with EEXIST, as a commit does that finds the name taken.
    static std::unique_ptr<ReplaceTarget> Create(const char* pszTarget, bool bMayReplace = true);
    // Removes the temporary file unless it was committed.
    ~ReplaceTarget();
    ReplaceTarget(const ReplaceTarget&) = delete;
    ReplaceTarget& operator=(const ReplaceTarget&) = delete;

    int Fd() const { return m_fd; }
    // Puts the written file in the target's place; false (errno set, the temporary file removed
    // and the target untouched) when it cannot: EEXIST, with kNameTakenReason, when the target
    // may not be replaced and a file has its name by then.
    bool Commit();
    void Discard();

private:
    ReplaceTarget() = default;
    // Creates the file under a fresh temporary name beside strName; false (errno set) when none
    // can be created.
    bool CreateTemp(const std::string& strName);

    int m_dirFd = -1;
    int m_fd = -1;
    bool m_bMayReplace = true;
    std::optional<struct stat> m_replaced;  // the file the save replaces, as it was found
    std::string m_strTarget;  // both names relative to the folder
    std::string m_strTemp;
    RemovalOnSignal m_removal;
};

// For tests: every rename that must not replace is taken as refused by the file system, as NFS
// refuses it, so the link that stands in for it is made instead (false: the default).
void RefuseRenameNoReplace(bool bRefuse);

} // namespace avifile
