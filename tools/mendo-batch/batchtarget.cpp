#include "tools/mendo-batch/batchtarget.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "files/retry.h"
#include "system/failure.h"

CInputFiles::CInputFiles(const std::vector<std::string>& inputs)
{
    for (const std::string& strInput : inputs) {
        struct stat st {};
        if (::stat(strInput.c_str(), &st) == 0)
            m_files.insert({st.st_dev, st.st_ino});
    }
}

namespace {
// Asks on the terminal; true for an answer that starts with y or Y.
bool UserAgrees(const std::string& strQuoted)
{
    std::fprintf(stderr, "mendo-batch: %s exists. Overwrite? [y/N] ", strQuoted.c_str());
    std::fflush(stderr);
    // Byte by byte, so that nothing past the answer's line is taken from the terminal.
    std::string strAnswer;
    for (;;) {
        char c = 0;
        const ssize_t n = avifile::RetryInterrupted([&] { return ::read(STDIN_FILENO, &c, 1); });
        if (n <= 0) {
            // The terminal closed (Ctrl+D): no answer is a no, on a line of its own.
            std::fputs("\n", stderr);
            return false;
        }
        if (c == '\n')
            break;
        strAnswer += c;
    }
    const std::size_t nFirst = strAnswer.find_first_not_of(" \t");
    return nFirst != std::string::npos && (strAnswer[nFirst] == 'y' || strAnswer[nFirst] == 'Y');
}
} // namespace

TargetVerdict CheckTarget(const std::string& strOutput, BatchOverwrite overwrite, const CInputFiles& inputs,
                          std::string* pstrLine)
{
    struct stat st {};
    // What is not there is made; a folder, or a name that cannot be looked at, is the writer's
    // to refuse, with its own reason.
    if (::stat(strOutput.c_str(), &st) != 0 || S_ISDIR(st.st_mode))
        return overwrite == BatchOverwrite::Always ? TargetVerdict::Replace : TargetVerdict::Create;
    const std::string strQuoted = avifile::QuotedName(strOutput);
    if (inputs.Holds(st.st_dev, st.st_ino)) {
        *pstrLine = strQuoted + " is one of the inputs, which are never replaced: give the output another name";
        return TargetVerdict::Refuse;
    }
    switch (overwrite) {
    case BatchOverwrite::Always: return TargetVerdict::Replace;
    case BatchOverwrite::Never:
        *pstrLine = strQuoted + " exists; kept as it is (-n)";
        return TargetVerdict::Keep;
    case BatchOverwrite::Ask: break;
    }
    // Asked only where the question can be seen and answered: with standard error sent to a log,
    // a run would wait for an answer to a question nobody sees.
    if (::isatty(STDIN_FILENO) == 1 && ::isatty(STDERR_FILENO) == 1) {
        if (UserAgrees(strQuoted))
            return TargetVerdict::Replace;
        *pstrLine = strQuoted + " exists; not overwritten";
        return TargetVerdict::Refuse;
    }
    *pstrLine = strQuoted + " exists; not overwritten (give -y to replace it, or -n to keep it and go on)";
    return TargetVerdict::Refuse;
}
