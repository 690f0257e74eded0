// FileSpan: a window of a mapped file that knows its end.
//
// Offsets are absolute file offsets, so a chunk found deep inside a list can be compared with the
// offsets that indexes store. Every read is checked against the window; nothing in the reading
// side touches file bytes except through a span.
#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>

namespace avifile {

class FileSpan {
public:
    FileSpan() = default;
    FileSpan(const std::uint8_t* pFile, std::uint64_t nBegin, std::uint64_t nEnd)
        : m_pFile(pFile), m_nBegin(nBegin), m_nEnd(nEnd < nBegin ? nBegin : nEnd)
    {
    }

    std::uint64_t Begin() const { return m_nBegin; }
    std::uint64_t End() const { return m_nEnd; }
    std::uint64_t Size() const { return m_nEnd - m_nBegin; }
    bool Empty() const { return m_nEnd == m_nBegin; }

    // True when [nOffset, nOffset + nLength) lies inside the window.
    bool Contains(std::uint64_t nOffset, std::uint64_t nLength) const
    {
        return nOffset >= m_nBegin && nOffset <= m_nEnd && nLength <= m_nEnd - nOffset;
    }

    // The part of this window from nOffset on, at most nLength bytes long.
    FileSpan Window(std::uint64_t nOffset, std::uint64_t nLength) const
    {
        if (nOffset < m_nBegin || nOffset > m_nEnd)
            return FileSpan(m_pFile, m_nEnd, m_nEnd);
        std::uint64_t nLeft = m_nEnd - nOffset;
        return FileSpan(m_pFile, nOffset, nOffset + (nLength < nLeft ? nLength : nLeft));
    }
    FileSpan From(std::uint64_t nOffset) const { return Window(nOffset, m_nEnd); }

    // Copies a trivially copyable value from nOffset; false (and nothing read) past the end.
    template <class T>
    bool Read(std::uint64_t nOffset, T* pValue) const
    {
        static_assert(std::is_trivially_copyable_v<T>);
        if (!Contains(nOffset, sizeof(T)))
            return false;
        std::memcpy(pValue, m_pFile + nOffset, sizeof(T));
        return true;
    }
    // Reads up to sizeof(T) bytes, filling the rest with zero (for records that writers shorten).
    template <class T>
    void ReadShort(std::uint64_t nOffset, T* pValue) const
    {
        static_assert(std::is_trivially_copyable_v<T>);
        std::memset(pValue, 0, sizeof(T));
        FileSpan part = Window(nOffset, sizeof(T));
        if (part.Size() > 0)
            std::memcpy(pValue, m_pFile + part.Begin(), std::size_t(part.Size()));
    }
    std::uint32_t U32(std::uint64_t nOffset) const
    {
        std::uint32_t n = 0;
        Read(nOffset, &n);
        return n;
    }

    // The bytes at the start of the window; only for a window the caller has sized.
    const std::uint8_t* Data() const { return m_pFile + m_nBegin; }
    // The bytes at nOffset, or null when nLength bytes from there are not inside the window.
    const std::uint8_t* At(std::uint64_t nOffset, std::uint64_t nLength) const
    {
        return Contains(nOffset, nLength) ? m_pFile + nOffset : nullptr;
    }

private:
    const std::uint8_t* m_pFile = nullptr;
    std::uint64_t m_nBegin = 0;
    std::uint64_t m_nEnd = 0;
};

} // namespace avifile
