// Whether a job may write its output: an output that exists is replaced only when the user
// says so, and an output that is one of the inputs never is.
#pragma once

#include <sys/types.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "tools/mendo-batch/batchargs.h"

// The files a run reads, by device and inode, so that a name or a link that leads to one of
// them is known for what it is.
class CInputFiles {
public:
    explicit CInputFiles(const std::vector<std::string>& inputs);
    bool Holds(dev_t nDevice, ino_t nInode) const { return m_files.count({nDevice, nInode}) != 0; }

private:
    std::set<std::pair<dev_t, ino_t>> m_files;
};

enum class TargetVerdict {
    Create,   // nothing there: written only while no file takes the name, until it is in place
    Replace,  // -y, or the user agreed: written over whatever has the name by then
    Keep,     // -n: it stays, and the input is passed over
    Refuse,   // the job fails, with *pstrLine saying why
};

// Decides for strOutput before anything is read. *pstrLine, for Keep and Refuse, is the line to
// print (without the program's name). Without -y or -n, when standard input and standard error
// are both a terminal, the question goes to standard error and the answer comes from standard
// input; otherwise the output is refused.
TargetVerdict CheckTarget(const std::string& strOutput, BatchOverwrite overwrite, const CInputFiles& inputs,
                          std::string* pstrLine);
