/*
 * Keeps one failure reason per thread and builds the pieces of text that messages are made of. The
 * reason is a string that is empty while nothing has failed; the memory and taken-name checks
 * compare it with fixed texts, so those must be set word for word. The text helpers share no state
 * with it: they turn codec codes, errno values and file names into printable phrases.
 */
#include "system/failure.h"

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
    // An earlier reason stays until ClearFailure, so a step that fails later cannot hide the first
    // cause.
    if (t_strFailure.empty())
        t_strFailure = std::move(strReason);
}

bool HasFailure() { return !t_strFailure.empty(); }

// The reference is to this thread's own string, which the next clear or set may change; copy it to
// keep the text.
const std::string& Failure() { return t_strFailure; }

void SetNoMemory() { SetFailure(kNoMemoryReason); }

bool FailedForMemory() { return t_strFailure == kNoMemoryReason; }

bool FailedForTakenName() { return t_strFailure == kNameTakenReason; }

std::string FourccText(DWORD nFourcc)
{
    std::string strText = "'";
    for (int i = 0; i < 4; ++i) {
        // The lowest byte comes first: 0x47504A4D reads M, J, P, G.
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
    std::string strText = std::strerror(nErrno);
    if (!strText.empty() && strText[0] >= 'A' && strText[0] <= 'Z')
        strText[0] = char(strText[0] - 'A' + 'a');
    return strText;
}

namespace {
// The length of the UTF-8 character at the start of psz (n bytes left), 0 when it is none or
// a control character of the C1 range.
std::size_t Utf8Length(const unsigned char* psz, std::size_t n)
{
    const unsigned char c = psz[0];
    // C0 and C1 could only start overlong forms, and F5 upwards would pass U+10FFFF, so they count
    // as no character.
    const std::size_t nLength = c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
    if (nLength == 0 || nLength > n)
        return 0;
    for (std::size_t i = 1; i < nLength; ++i) {
        if ((psz[i] & 0xC0) != 0x80)
            return 0;
    }
    // Limits on the second byte rule out overlong forms (E0, F0), values past U+10FFFF (F4),
    // surrogates (ED) and the C1 controls (C2).
    if ((c == 0xE0 && psz[1] < 0xA0) || (c == 0xF0 && psz[1] < 0x90) || (c == 0xF4 && psz[1] > 0x8F) ||
        (c == 0xED && psz[1] > 0x9F) || (c == 0xC2 && psz[1] < 0xA0))
        return 0;
    return nLength;
}

bool IsPlain(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::strchr("%+,-./:=@_", c) != nullptr;
}

void AppendEscape(std::string& str, unsigned char c)
{
    static const char kLetters[] = "abtnvfr";  // \a (7) to \r (13)
    if (c >= 7 && c <= 13) {
        str += '\\';
        str += kLetters[c - 7];
        return;
    }
    char sz[8];
    // Three octal digits are written each time, so a digit that follows in the name is not taken
    // into the escape.
    std::snprintf(sz, sizeof(sz), "\\%03o", unsigned(c));
    str += sz;
}
} // namespace

std::string QuotedName(const std::string& strName, bool bAlways)
{
    const auto* p = reinterpret_cast<const unsigned char*>(strName.data());
    const std::size_t n = strName.size();
    bool bPlain = !bAlways && n > 0;
    for (std::size_t i = 0; i < n && bPlain;) {
        const std::size_t nChar = p[i] < 0x80 ? (IsPlain(p[i]) ? 1 : 0) : Utf8Length(p + i, n - i);
        bPlain = nChar > 0;
        i += nChar;
    }
    if (bPlain)
        return strName;
    std::string strQuoted;
    // The kind of quoting now open, which decides what closes it. For a, newline, b the pieces are
    // 'a then '$'\n then ''b and a last quote, giving 'a'$'\n''b'.
    enum { kNone, kQuoted, kEscaped } part = kNone;
    for (std::size_t i = 0; i < n;) {
        const std::size_t nChar = p[i] >= 0x80 ? Utf8Length(p + i, n - i) : (p[i] >= 0x20 && p[i] < 0x7F ? 1 : 0);
        if (nChar == 0) {
            if (part != kEscaped)
                strQuoted += part == kQuoted ? "'$'" : "$'";
            part = kEscaped;
            AppendEscape(strQuoted, p[i]);
            ++i;
            continue;
        }
        if (part != kQuoted)
            strQuoted += part == kEscaped ? "''" : "'";
        part = kQuoted;
        // Single quotes cannot hold a quote, so this closes them, adds an escaped one and opens
        // them again.
        if (p[i] == '\'')
            strQuoted += "'\\''";
        else
            strQuoted.append(strName, i, nChar);
        i += nChar;
    }
    // Only an empty name leaves no part open.
    if (part == kNone)
        return "''";
    strQuoted += '\'';
    return strQuoted;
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
    default: return ErrnoText(nErrno);
    }
}

} // namespace avifile
