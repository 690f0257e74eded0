// FileSpan: a window of the file being read that knows its end.
//
// Offsets are absolute file offsets, so a chunk found deep inside a list can be compared with the
// offsets that indexes store. Every read is checked against the window; the parse touches file
// bytes only through a span (frames are read with InputFile::ReadAt).
#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

namespace avifile {

class InputFile;
// InputFile::CopySmall, for the templates below.
void CopyFromFile(const InputFile* pFile, std::uint64_t nOffset, void* pTo, std::size_t nLength);

class FileSpan {
public:
    FileSpan() = default;
    FileSpan(const InputFile* pFile, std::uint64_t nBegin, std::uint64_t nEnd)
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
        CopyFromFile(m_pFile, nOffset, pValue, sizeof(T));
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
            CopyFromFile(m_pFile, part.Begin(), pValue, std::size_t(part.Size()));
    }
    std::uint32_t U32(std::uint64_t nOffset) const
    {
        std::uint32_t n = 0;
        Read(nOffset, &n);
        return n;
    }

    // Copies nLength bytes from nOffset; false (and nothing read) when they are not all inside.
    bool Copy(std::uint64_t nOffset, void* pTo, std::size_t nLength) const
    {
        if (!Contains(nOffset, nLength))
            return false;
        if (nLength > 0)
            CopyFromFile(m_pFile, nOffset, pTo, nLength);
        return true;
    }
    // The whole window's bytes; only for a window the caller has sized (a header record).
    std::vector<std::uint8_t> Bytes() const
    {
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(Size()));
        Copy(m_nBegin, bytes.data(), bytes.size());
        return bytes;
    }

private:
    const InputFile* m_pFile = nullptr;
    std::uint64_t m_nBegin = 0;
    std::uint64_t m_nEnd = 0;
};

} // namespace avifile
