// DibFrame: the packed DIB a frame decoder hands out, reused from frame to frame.
//
// Header, then the colour table (or the three BI_BITFIELDS masks), then the rows bottom-up, each
// padded to 4 bytes. The rows start on a 64-byte boundary so that swscale and memcpy run aligned.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/win32/windef.h"

namespace avifile {

class DibFrame {
public:
    // Sets the geometry; the rows keep whatever they held if the size did not change. nExtra is the
    // number of DWORDs between header and rows (colours or masks). False when it cannot be had.
    bool Layout(int nWidth, int nHeight, int nBitCount, DWORD nCompression, int nExtra, int nColorsUsed);

    // Gives the memory back; the next Layout takes it anew.
    void Release()
    {
        m_storage.reset();
        m_nCapacity = 0;
        m_pBits = nullptr;
    }

    void* Packed() const { return m_pBits - HeaderBytes(); }
    BITMAPINFOHEADER* Header() const { return reinterpret_cast<BITMAPINFOHEADER*>(Packed()); }
    DWORD* Extra() const { return reinterpret_cast<DWORD*>(m_pBits - 4 * std::size_t(m_nExtra)); }
    std::uint8_t* Bits() const { return m_pBits; }
    std::size_t Stride() const { return m_nStride; }
    int Width() const { return m_nWidth; }
    int Height() const { return m_nHeight; }
    bool Empty() const { return m_pBits == nullptr; }
    // Row y counted from the top of the picture (the last row in memory).
    std::uint8_t* TopRow(int y) const { return m_pBits + std::size_t(m_nHeight - 1 - y) * m_nStride; }

    static std::size_t StrideFor(int nWidth, int nBitCount)
    {
        return (std::size_t(nWidth) * std::size_t(nBitCount) + 31) / 32 * 4;
    }

private:
    std::size_t HeaderBytes() const { return sizeof(BITMAPINFOHEADER) + 4 * std::size_t(m_nExtra); }

    std::unique_ptr<std::uint8_t[]> m_storage;
    std::size_t m_nCapacity = 0;
    std::uint8_t* m_pBits = nullptr;
    std::size_t m_nStride = 0;
    int m_nWidth = 0;
    int m_nHeight = 0;
    int m_nExtra = 0;
};

} // namespace avifile
