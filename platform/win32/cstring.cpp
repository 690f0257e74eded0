/*
 * Changes case, slices, searches, formats and compares through the std::string that CString holds.
 * Slicing clamps its arguments into the string instead of failing, and searching turns npos into
 * -1, so callers work with plain int positions. Slices are new strings, while MakeUpper, MakeLower
 * and Format change the object itself.
 */
#include "platform/win32/cstring.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <strings.h>

namespace {
// Single-byte upper/lower case of the "C" locale: bytes above 127 are left as they are.
char ToUpper(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }
char ToLower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }
} // namespace

CString& CString::MakeUpper()
{
    std::transform(m_str.begin(), m_str.end(), m_str.begin(), ToUpper);
    return *this;
}

CString& CString::MakeLower()
{
    std::transform(m_str.begin(), m_str.end(), m_str.begin(), ToLower);
    return *this;
}

CString CString::Left(int nCount) const
{
    // A negative count gives an empty string, and Left(10) of "abc" gives all three characters.
    nCount = std::clamp(nCount, 0, GetLength());
    return CString(m_str.substr(0, std::string::size_type(nCount)));
}

CString CString::Right(int nCount) const
{
    nCount = std::clamp(nCount, 0, GetLength());
    // The clamp keeps this unsigned subtraction from wrapping; Right(2) of "abcde" starts at 5 - 2
    // = 3.
    return CString(m_str.substr(m_str.size() - std::string::size_type(nCount)));
}

CString CString::Mid(int nFirst, int nCount) const
{
    nFirst = std::clamp(nFirst, 0, GetLength());
    // Comparing nCount with what is left avoids the overflow that nFirst + nCount could cause.
    // Mid(3, 9) of "abcde" has nMax 2 and returns "de".
    int nMax = GetLength() - nFirst;
    if (nCount < 0 || nCount > nMax)
        nCount = nMax;
    return CString(m_str.substr(std::string::size_type(nFirst), std::string::size_type(nCount)));
}

int CString::Find(const char* pszSub, int nStart) const
{
    // A start equal to the length is allowed; an empty pszSub is found there.
    if (!pszSub || nStart < 0 || nStart > GetLength())
        return -1;
    auto pos = m_str.find(pszSub, std::string::size_type(nStart));
    return pos == std::string::npos ? -1 : int(pos);
}

int CString::Find(char ch, int nStart) const
{
    if (nStart < 0 || nStart > GetLength())
        return -1;
    auto pos = m_str.find(ch, std::string::size_type(nStart));
    return pos == std::string::npos ? -1 : int(pos);
}

int CString::ReverseFind(char ch) const
{
    auto pos = m_str.rfind(ch);
    return pos == std::string::npos ? -1 : int(pos);
}

void CString::Format(const char* pszFormat, ...)
{
    std::va_list args;
    va_start(args, pszFormat);
    // The measuring pass uses up its va_list, so it gets a copy and args stays fresh for the
    // writing pass.
    std::va_list copy;
    va_copy(copy, args);
    int n = std::vsnprintf(nullptr, 0, pszFormat, copy);
    va_end(copy);
    if (n < 0) {
        m_str.clear();
    } else {
        // The extra byte takes vsnprintf's terminator, which the resize drops. Writing into a
        // separate string keeps arguments that point into this object's own text valid.
        std::string s(std::string::size_type(n) + 1, '\0');
        std::vsnprintf(s.data(), s.size(), pszFormat, args);
        s.resize(std::string::size_type(n));
        m_str = std::move(s);
    }
    va_end(args);
}

int CString::Compare(const char* psz) const { return m_str.compare(psz ? psz : ""); }

int CString::CompareNoCase(const char* psz) const { return ::strcasecmp(m_str.c_str(), psz ? psz : ""); }
