// CDib: one picture as a packed device-independent bitmap in one block that the object owns.
//
// The block holds the 40-byte BITMAPINFOHEADER, the colour table (4 bytes per colour) and the
// pixel rows, bottom row first, each row padded to a multiple of 4 bytes. Images are values:
// copies are deep, and moves hand the block over.
#pragma once

#include <cstdint>
#include <cstring>
#include <utility>

#include "image/dibblock.h"
#include "platform/win32/debug.h"
#include "platform/win32/gdi.h"
#include "platform/win32/windef.h"

class CDib {
public:
    CDib() noexcept { std::memset(&m_bmih, 0, sizeof(m_bmih)); }
    CDib(const CDib& dib) : CDib() { CopyFrom(dib); }
    CDib(CDib&& dib) noexcept : CDib() { Swap(dib); }
    ~CDib()
    {
        if (!IsEmpty())
            Destroy();
    }

    CDib& operator=(const CDib& dib)
    {
        if (&dib != this)
            dib.Copy(this);
        return *this;
    }
    CDib& operator=(CDib&& dib) noexcept
    {
        if (&dib != this) {
            CDib dibOld(std::move(*this));
            Swap(dib);
        }
        return *this;
    }

    // Replaces the content by a new, unfilled image. FALSE (and an empty image) when the memory
    // cannot be had or the geometry does not fit the header's 32-bit sizes.
    BOOL Create(DWORD nWidth, DWORD nHeight, WORD nBitCount)
    {
        if (!IsEmpty())
            Destroy();
        nBitCount = AdjustBitCount(nBitCount);
        const WORD nColors = ColorsForBitCount(nBitCount);
        const std::uint64_t nLineWidth = LineWidthFor(nWidth, nBitCount);
        const std::uint64_t nBlock = sizeof(BITMAPINFOHEADER) + 4ull * nColors + nLineWidth * nHeight;
        if (nLineWidth > UINT32_MAX || nLineWidth * nHeight > UINT32_MAX || nBlock > UINT32_MAX)
            return FALSE;

        m_nLineWidth = DWORD(nLineWidth);
        m_nBytesPerPixel = nBitCount / 8;
        m_nColors = nColors;
        m_bmih = HeaderFor(nWidth, nHeight, nBitCount);

        m_hDib = static_cast<BYTE*>(image::AllocBlock(GetSize()));
        if (!m_hDib)
            return FALSE;
        std::memcpy(m_hDib, &m_bmih, sizeof(m_bmih));
        return TRUE;
    }

    void Destroy()
    {
        MENDO_ASSERT("dib", !IsEmpty());
        image::FreeBlock(m_hDib, GetSize());
        m_hDib = nullptr;
    }

    BOOL IsEmpty() const { return m_hDib == nullptr; }

    // The header Create gives an image of nWidth x nHeight at nBitCount (1, 4, 8, 16, 24 or 32 bits
    // per pixel), for pixels kept elsewhere. The geometry must fit the header's 32-bit sizes.
    static BITMAPINFOHEADER HeaderFor(DWORD nWidth, DWORD nHeight, WORD nBitCount)
    {
        BITMAPINFOHEADER bih;
        std::memset(&bih, 0, sizeof(bih));
        bih.biSize = sizeof(BITMAPINFOHEADER);
        bih.biWidth = LONG(nWidth);
        bih.biHeight = LONG(nHeight);
        bih.biPlanes = 1;
        bih.biBitCount = nBitCount;
        bih.biCompression = BI_RGB;
        bih.biSizeImage = DWORD(LineWidthFor(nWidth, nBitCount) * nHeight);
        return bih;
    }

    // Makes *pDst a deep copy of this image. FALSE (and an empty destination) when the memory
    // cannot be had. A destination of the same block size keeps its block and takes the bytes.
    BOOL Copy(CDib* pDst) const
    {
        MENDO_ASSERT("dib", pDst);
        if (pDst == this)
            return TRUE;
        if (IsEmpty()) {
            if (!pDst->IsEmpty())
                pDst->Destroy();
            return TRUE;
        }
        if (!pDst->IsEmpty() && pDst->GetSize() != GetSize())
            pDst->Destroy();
        if (pDst->IsEmpty()) {
            pDst->m_hDib = static_cast<BYTE*>(image::AllocBlock(GetSize()));
            MENDO_ASSERT("dib", pDst->m_hDib);
            if (!pDst->m_hDib)
                return FALSE;
        }
        pDst->m_bmih = m_bmih;
        std::memcpy(pDst->m_hDib, m_hDib, GetSize());
        pDst->m_nLineWidth = m_nLineWidth;
        pDst->m_nBytesPerPixel = m_nBytesPerPixel;
        pDst->m_nColors = m_nColors;
        return TRUE;
    }

    BYTE* GetBits() const
    {
        MENDO_ASSERT("dib", !IsEmpty());
        DWORD nHeaderSize;
        std::memcpy(&nHeaderSize, m_hDib, sizeof(nHeaderSize));
        return m_hDib + nHeaderSize + GetPaletteSize();
    }
    DWORD GetWidth() const
    {
        MENDO_ASSERT("dib", !IsEmpty());
        return DWORD(m_bmih.biWidth);
    }
    DWORD GetHeight() const
    {
        MENDO_ASSERT("dib", !IsEmpty());
        return DWORD(m_bmih.biHeight);
    }
    DWORD GetLineWidth() const
    {
        MENDO_ASSERT("dib", !IsEmpty());
        return m_nLineWidth;
    }
    DWORD GetBytesPerPixel() const
    {
        MENDO_ASSERT("dib", !IsEmpty());
        return DWORD(m_nBytesPerPixel);
    }
    WORD GetBitCount() const
    {
        MENDO_ASSERT("dib", !IsEmpty());
        return m_bmih.biBitCount;
    }
    DWORD GetSize() const { return m_bmih.biSize + m_bmih.biSizeImage + GetPaletteSize(); }
    WORD GetPaletteSize() const { return WORD(GetNumColors() * 4); }
    WORD GetNumColors() const { return m_nColors; }
    BITMAPINFOHEADER GetBitmapInfoHeader() const { return m_bmih; }
    // The colour table (GetNumColors() entries) of a non-empty image.
    RGBQUAD* GetColorTable() const
    {
        MENDO_ASSERT("dib", !IsEmpty());
        return reinterpret_cast<RGBQUAD*>(m_hDib + m_bmih.biSize);
    }

    // Paints the whole image unscaled with its top-left corner at (x, y).
    BOOL Draw(HDC hDC, int x, int y) const
    {
        if (IsEmpty() || !hDC)
            return FALSE;
        SetStretchBltMode(hDC, COLORONCOLOR);
        SetDIBitsToDevice(hDC, x, y, DWORD(m_bmih.biWidth), DWORD(m_bmih.biHeight), 0, 0, 0,
                          UINT(m_bmih.biHeight), GetBits(), reinterpret_cast<const BITMAPINFO*>(m_hDib),
                          DIB_RGB_COLORS);
        return TRUE;
    }

private:
    static std::uint64_t LineWidthFor(DWORD nWidth, WORD nBitCount)
    {
        return (std::uint64_t(nBitCount) * nWidth + 31) / 32 * 4;
    }
    static WORD AdjustBitCount(WORD nBitCount)
    {
        if (nBitCount <= 1)
            return 1;
        if (nBitCount <= 4)
            return 4;
        if (nBitCount <= 8)
            return 8;
        return nBitCount;
    }
    static WORD ColorsForBitCount(WORD nBitCount)
    {
        switch (nBitCount) {
        case 1: return 2;
        case 4: return 16;
        case 8: return 256;
        default: return 0;
        }
    }
    void CopyFrom(const CDib& dib)
    {
        if (!dib.IsEmpty())
            dib.Copy(this);
    }
    void Swap(CDib& dib) noexcept
    {
        std::swap(m_hDib, dib.m_hDib);
        std::swap(m_bmih, dib.m_bmih);
        std::swap(m_nLineWidth, dib.m_nLineWidth);
        std::swap(m_nBytesPerPixel, dib.m_nBytesPerPixel);
        std::swap(m_nColors, dib.m_nColors);
    }

    BYTE* m_hDib = nullptr;
    BITMAPINFOHEADER m_bmih;
    DWORD m_nLineWidth = 0;
    int m_nBytesPerPixel = 0;
    WORD m_nColors = 0;
};
