/*
 * Keeps one failure reason per thread and words the codes that go into it. The first reason set
 * stays until ClearFailure, so low-level code can name the precise cause and a more general reason
 * set on the way out is dropped. A reason left over from earlier work would hide a new one in the
 * same way, so clear it before starting afresh.
 */
#include "platform/avifile/failure.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace avifile {
namespace {
thread_local std::string t_strFailure;
}

void ClearFailure() { t_strFailure.clear(); }

void SetFailure(std::string strReason)
{
    if (t_strFailure.empty())
        t_strFailure = std::move(strReason);
}

bool HasFailure() { return !t_strFailure.empty(); }

const std::string& Failure() { return t_strFailure; }

std::string FourccText(DWORD nFourcc)
{
    // The low byte is the first character: 0x34363248 gives 'H264' in quotes. One byte outside
    // printable ASCII drops the text built so far and gives the whole value instead, so 1 becomes
    // 0x00000001, unquoted.
    std::string strText = "'";
    for (int i = 0; i < 4; ++i) {
        const unsigned char c = static_cast<unsigned char>((nFourcc >> (8 * i)) & 0xFF);
        if (c < 0x20 || c > 0x7E) {
            char szHex[16];
            std::snprintf(szHex, sizeof(szHex), "0x%08X", unsigned(nFourcc));
            return szHex;
        }
        strText += char(c);
    }
    return strText + "'";
}

std::string ErrnoText(int nErrno)
{
    switch (nErrno) {
    case ENOENT: return "there is no such file";
    case EACCES:
    case EPERM: return "permission to read it is denied";
    case ENOTDIR: return "a part of its path is not a folder";
    case ELOOP: return "its path has too many symbolic links";
    case ENAMETOOLONG: return "its name is too long";
    case ENOMEM: return "there is not enough memory";
    default: break;
    }
    // Reasons read as part of a sentence, so a leading ASCII capital is lowered.
    std::string strText = std::strerror(nErrno);
    if (!strText.empty() && strText[0] >= 'A' && strText[0] <= 'Z')
        strText[0] = char(strText[0] - 'A' + 'a');
    return strText;
}

std::string WriteErrnoText(int nErrno)
{
    switch (nErrno) {
    case ENOENT: return "its folder does not exist";
    case EACCES:
    case EPERM: return "permission to write there is denied";
    case EISDIR: return "it is a folder";
    case EINVAL: return "it is not a plain file, so it is not replaced";
    case ENOSPC: return "the disk is full";
    case EDQUOT: return "the disk quota is used up";
    case EROFS: return "the disk is read-only";
    case EFBIG: return "the file would pass the largest size allowed";
    case EIO: return "the disk reported an input/output error";
    // Only codes whose wording differs for writing are caught above.
    default: return ErrnoText(nErrno);
    }
}

} // namespace avifile
