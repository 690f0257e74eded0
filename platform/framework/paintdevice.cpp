#include "platform/framework/paintdevice.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <utility>

#include "pixels/pixelrows.h"

namespace framework {
namespace {

constexpr DWORD kMaxPaletteEntries = 256;
constexpr std::int64_t kMaxExtent = 1 << 24;
constexpr std::array<DWORD, 3> kBgrxMasks{0xFF0000, 0x00FF00, 0x0000FF};
// Past this many drawn rectangles the changed part is kept as their bounding rectangle.
constexpr std::size_t kMaxChangedRects = 64;

QRgb ToQRgb(COLORREF c) { return qRgb(GetRValue(c), GetGValue(c), GetBValue(c)); }

// A pixel format the converter reads: the bit count, and for 16 and 32 bits the channel masks.
struct SourceFormat {
    int nBitCount = 0;
    std::array<DWORD, 3> masks{};  // red, green, blue
    std::array<QRgb, kMaxPaletteEntries> palette{};
};

// Expands a masked channel to 8 bits, full scale to full scale (31 -> 255 for 5 bits).
BYTE Channel(DWORD nPixel, DWORD nMask)
{
    if (nMask == 0)
        return 0;
    const int nBits = std::min(std::popcount(nMask), 16);
    const DWORD v = (nPixel & nMask) >> std::countr_zero(nMask);
    const DWORD nMax = (DWORD(1) << nBits) - 1;
    return BYTE((std::min(v, nMax) * 255 + nMax / 2) / nMax);
}

bool ReadFormat(const BITMAPINFO* pbmi, UINT uColorUse, SourceFormat* pFormat)
{
    const BITMAPINFOHEADER& bih = pbmi->bmiHeader;
    if (bih.biSize < sizeof(BITMAPINFOHEADER) || bih.biWidth <= 0 || bih.biHeight == 0 || uColorUse != DIB_RGB_COLORS)
        return false;
    pFormat->nBitCount = bih.biBitCount;
    const auto* pAfterHeader = reinterpret_cast<const BYTE*>(pbmi) + bih.biSize;
    switch (bih.biBitCount) {
    case 8: {
        if (bih.biCompression != BI_RGB)
            return false;
        const DWORD nColors = bih.biClrUsed == 0 ? kMaxPaletteEntries : std::min(bih.biClrUsed, kMaxPaletteEntries);
        for (DWORD i = 0; i < nColors; ++i) {
            RGBQUAD q;
            std::memcpy(&q, pAfterHeader + i * sizeof(RGBQUAD), sizeof q);
            pFormat->palette[i] = qRgb(q.rgbRed, q.rgbGreen, q.rgbBlue);
        }
        return true;
    }
    case 16:
    case 32:
        if (bih.biCompression == BI_BITFIELDS) {
            std::memcpy(pFormat->masks.data(), pAfterHeader, sizeof(DWORD) * 3);
        } else if (bih.biCompression == BI_RGB) {
            pFormat->masks = bih.biBitCount == 16 ? std::array<DWORD, 3>{0x7C00, 0x03E0, 0x001F} : kBgrxMasks;
        } else {
            return false;
        }
        return true;
    case 24:
        return bih.biCompression == BI_RGB;
    default:
        return false;
    }
}

// Converts nCount source pixels starting at pixel nFirst of the row into pDst.
void ConvertRow(const SourceFormat& fmt, const BYTE* pRow, int nFirst, int nCount, QRgb* pDst)
{
    switch (fmt.nBitCount) {
    case 24:
        pixels::Bgr24ToRgb32(pRow + std::size_t(nFirst) * 3, pDst, std::size_t(nCount));
        break;
    case 32: {
        const BYTE* p = pRow + std::size_t(nFirst) * 4;
        if (fmt.masks == kBgrxMasks) {
            pixels::Bgrx32ToRgb32(p, pDst, std::size_t(nCount));
            break;
        }
        for (int i = 0; i < nCount; ++i, p += 4) {
            DWORD v;
            std::memcpy(&v, p, 4);
            pDst[i] = qRgb(Channel(v, fmt.masks[0]), Channel(v, fmt.masks[1]), Channel(v, fmt.masks[2]));
        }
        break;
    }
    case 16: {
        const BYTE* p = pRow + std::size_t(nFirst) * 2;
        for (int i = 0; i < nCount; ++i, p += 2) {
            const DWORD v = DWORD(p[0]) | (DWORD(p[1]) << 8);
            pDst[i] = qRgb(Channel(v, fmt.masks[0]), Channel(v, fmt.masks[1]), Channel(v, fmt.masks[2]));
        }
        break;
    }
    case 8: {
        const BYTE* p = pRow + nFirst;
        for (int i = 0; i < nCount; ++i)
            pDst[i] = fmt.palette[p[i]];
        break;
    }
    default:
        break;
    }
}

} // namespace

PaintDevice::PaintDevice(QImage* pImage, const QRegion& rgnClip)
    : m_pImage(pImage), m_clip(rgnClip.intersected(pImage->rect()))
{
}

void PaintDevice::Touch(const QRect& rc)
{
    if (rc.isEmpty())
        return;
    if (m_changed.size() == kMaxChangedRects) {
        QRect rcAll = rc;
        for (const QRect& r : m_changed)
            rcAll |= r;
        m_changed.assign(1, rcAll);
        return;
    }
    m_changed.push_back(rc);
}

QRegion PaintDevice::Changed() const
{
    QRegion rgn;
    for (const QRect& rc : m_changed)
        rgn += rc;
    return rgn.intersected(m_clip);
}

void PaintDevice::FillRect(const QRect& rc, COLORREF color)
{
    const QRgb rgb = ToQRgb(color);
    const QRect rcFill = rc.normalized() & m_pImage->rect();
    Touch(rcFill);
    for (const QRect& part : m_clip.intersected(rcFill)) {
        for (int y = part.top(); y <= part.bottom(); ++y) {
            auto* pRow = reinterpret_cast<QRgb*>(m_pImage->scanLine(y));
            std::fill(pRow + part.left(), pRow + part.right() + 1, rgb);
        }
    }
}

int PaintDevice::SetStretchMode(int nMode) { return std::exchange(m_nStretchMode, nMode); }

int PaintDevice::SetDIBits(int xDest, int yDest, DWORD w, DWORD h, int xSrc, int ySrc, UINT uStartScan, UINT cLines,
                           const void* pBits, const BITMAPINFO* pbmi, UINT uColorUse)
{
    SourceFormat fmt;
    if (!ReadFormat(pbmi, uColorUse, &fmt) || xSrc < 0 || ySrc < 0)
        return 0;
    const BITMAPINFOHEADER& bih = pbmi->bmiHeader;
    const std::int64_t nWidth = bih.biWidth;
    const std::int64_t nHeight = bih.biHeight < 0 ? -std::int64_t(bih.biHeight) : std::int64_t(bih.biHeight);
    const bool bBottomUp = bih.biHeight > 0;
    const std::int64_t nStride = ((nWidth * bih.biBitCount + 31) / 32) * 4;
    // The part of the destination the source covers: at most the picture's own size.
    const std::int64_t nCols = std::min<std::int64_t>({std::int64_t(w), std::max<std::int64_t>(0, nWidth - xSrc), kMaxExtent});
    if (nCols <= 0 || h == 0)
        return int(cLines);
    // Rows the source cannot fill are skipped below; the clip keeps the loop inside the image.
    const QRect dest(xDest, yDest, int(nCols), int(std::min<std::int64_t>(h, kMaxExtent)));
    const auto* pBytes = static_cast<const BYTE*>(pBits);
    Touch(dest & m_pImage->rect());
    for (const QRect& part : m_clip.intersected(dest & m_pImage->rect())) {
        // Rows in the order the source lies in memory, bottom row first for a bottom-up
        // picture: the CPU fetches a forward stream ahead of the loop, a backward one far worse.
        const int nRows = part.height();
        for (int k = 0; k < nRows; ++k) {
            const int y = bBottomUp ? part.bottom() - k : part.top() + k;
            const std::int64_t j = y - yDest;
            // Scan lines count from the bottom in a bottom-up picture (ySrc is its lower edge),
            // from the top in a top-down one.
            const std::int64_t nScan = bBottomUp ? ySrc + (std::int64_t(h) - 1 - j) : ySrc + j;
            if (nScan < std::int64_t(uStartScan) || nScan >= std::int64_t(uStartScan) + cLines || nScan >= nHeight)
                continue;
            const BYTE* pRow = pBytes + (nScan - uStartScan) * nStride;
            auto* pDst = reinterpret_cast<QRgb*>(m_pImage->scanLine(y)) + part.left();
            ConvertRow(fmt, pRow, int(xSrc + (part.left() - xDest)), part.width(), pDst);
        }
    }
    return int(cLines);
}

} // namespace framework
