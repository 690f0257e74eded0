// CString: an owned, growable string of single-byte characters in the system code page.
#pragma once

#include <compare>
#include <string>
#include <string_view>

// Holds a std::string behind an interface of int lengths and positions. Construction, assignment,
// comparison and concatenation take a null char pointer as an empty string, so callers need no
// test of their own.
class CString {
public:
    CString() = default;
    CString(const char* psz) : m_str(psz ? psz : "") {}  // NOLINT: implicit, as the program writes it
    CString(std::string_view sv) : m_str(sv) {}          // NOLINT
    // A zero or negative nRepeat gives an empty string; without the test a negative one would
    // convert to a huge size.
    CString(char ch, int nRepeat = 1) : m_str(nRepeat > 0 ? std::string::size_type(nRepeat) : 0, ch) {}

    int GetLength() const { return int(m_str.size()); }
    bool IsEmpty() const { return m_str.empty(); }
    void Empty() { m_str.clear(); }
    // Throws std::out_of_range when n is outside the string; a negative n converts to a huge index
    // and fails the same check.
    char GetAt(int n) const { return m_str.at(std::string::size_type(n)); }

    // The pointer belongs to this object and holds until the string is changed or destroyed.
    operator const char*() const { return m_str.c_str(); }  // NOLINT: passed as a plain C string
    const char* GetString() const { return m_str.c_str(); }
    const std::string& str() const { return m_str; }

    CString& operator=(const char* psz)
    {
        m_str = psz ? psz : "";
        return *this;
    }
    CString& operator+=(const CString& s)
    {
        m_str += s.m_str;
        return *this;
    }
    // A null psz appends nothing.
    CString& operator+=(const char* psz)
    {
        if (psz)
            m_str += psz;
        return *this;
    }
    CString& operator+=(char ch)
    {
        m_str += ch;
        return *this;
    }

    CString& MakeUpper();
    CString& MakeLower();
    CString Left(int nCount) const;
    CString Right(int nCount) const;
    CString Mid(int nFirst, int nCount = -1) const;
    // Index of the first / last occurrence, or -1.
    int Find(const char* pszSub, int nStart = 0) const;
    int Find(char ch, int nStart = 0) const;
    int ReverseFind(char ch) const;
    // The hidden this pointer counts as argument 1, so the format is argument 2 and the checked
    // values start at 3.
    void Format(const char* pszFormat, ...) __attribute__((format(printf, 2, 3)));
    int Compare(const char* psz) const;
    int CompareNoCase(const char* psz) const;

    friend CString operator+(const CString& a, const CString& b) { return CString(a.m_str + b.m_str); }
    friend CString operator+(const CString& a, const char* b) { return CString(a.m_str + (b ? b : "")); }
    friend CString operator+(const char* a, const CString& b) { return CString((a ? a : "") + b.m_str); }
    friend CString operator+(const CString& a, char b) { return CString(a.m_str + b); }
    friend bool operator==(const CString& a, const CString& b) { return a.m_str == b.m_str; }
    friend bool operator==(const CString& a, const char* b) { return a.m_str == (b ? b : ""); }
    // Orders by unsigned byte value, so "Z" sorts before "a" and bytes above 127 come after ASCII.
    friend std::strong_ordering operator<=>(const CString& a, const CString& b) { return a.m_str <=> b.m_str; }

private:
    // Lets the slicing methods and operator+ move a finished std::string in instead of copying it.
    explicit CString(std::string&& s) : m_str(std::move(s)) {}
    std::string m_str;
};
