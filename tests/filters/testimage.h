// Small 24-bit images for the filter tests, and the straightforward filters they are checked
// against: every window gathered afresh from an untouched copy and bubble-sorted.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstring>
#include <utility>
#include <vector>

#include "image/dib.h"

namespace filtertest {

// Makes zeroed images, reads and writes single pixels, and works out in place what the window,
// gray and invert filters should give. Pixels are addressed as row times line width plus three
// bytes per column, in stored order, so the pixel helpers and oracles need 24-bit images even
// though MakeImage takes other depths. OracleWindow must read from a copy, as a pixel already
// replaced would spoil its neighbours; gray and invert use each pixel alone and need none.
struct SPixel {
    BYTE b0, b1, b2;
    bool operator==(const SPixel&) const = default;
};

inline CDib MakeImage(DWORD nWidth, DWORD nHeight, WORD nBitCount = 24)
{
    CDib dib;
    EXPECT_TRUE(dib.Create(nWidth, nHeight, nBitCount));
    std::memset(dib.GetBits(), 0, std::size_t(dib.GetLineWidth()) * nHeight);
    return dib;
}

inline BYTE* PixelAt(const CDib& dib, DWORD x, DWORD y) { return dib.GetBits() + y * dib.GetLineWidth() + 3 * x; }

inline SPixel GetPixel(const CDib& dib, DWORD x, DWORD y)
{
    const BYTE* p = PixelAt(dib, x, y);
    return {p[0], p[1], p[2]};
}

inline void SetPixel(const CDib& dib, DWORD x, DWORD y, SPixel px)
{
    BYTE* p = PixelAt(dib, x, y);
    p[0] = px.b0;
    p[1] = px.b1;
    p[2] = px.b2;
}

// Every byte of the pixel rows, padding included.
inline std::vector<BYTE> Bytes(const CDib& dib)
{
    const BYTE* p = dib.GetBits();
    return {p, p + std::size_t(dib.GetLineWidth()) * dib.GetHeight()};
}

enum class EWindow { Max, Min, Median };

inline void BubbleSortNine(std::array<BYTE, 9>& a)
{
    // Each pass carries the largest remaining byte to the end, so eight passes leave all nine
    // ascending.
    for (int i = 0; i < 8; ++i)
        for (int j = 0; j < 8 - i; ++j)
            if (a[std::size_t(j)] > a[std::size_t(j) + 1])
                std::swap(a[std::size_t(j)], a[std::size_t(j) + 1]);
}

inline void OracleWindow(CDib* pDib, EWindow window)
{
    const CDib dibSource = *pDib;
    const int nWidth = int(pDib->GetWidth()), nHeight = int(pDib->GetHeight());
    const int nLine = int(pDib->GetLineWidth());
    const BYTE* pSrc = dibSource.GetBits();
    BYTE* pDst = pDib->GetBits();
    // The outermost rows and columns lack a full window and keep their old values; an image under
    // three pixels either way is left unchanged.
    for (int y = 1; y < nHeight - 1; ++y) {
        for (int x = 1; x < nWidth - 1; ++x) {
            for (int c = 0; c < 3; ++c) {
                std::array<BYTE, 9> a{};
                std::size_t k = 0;
                for (int dx = -1; dx <= 1; ++dx)
                    for (int dy = -1; dy <= 1; ++dy)
                        a[k++] = pSrc[(y + dy) * nLine + (x + dx) * 3 + c];
                BubbleSortNine(a);
                // With the bytes ascending, index 4 has four on either side.
                const BYTE v = window == EWindow::Max ? a[8] : window == EWindow::Min ? a[0] : a[4];
                pDst[y * nLine + x * 3 + c] = v;
            }
        }
    }
}

inline void OracleGray(CDib* pDib)
{
    for (DWORD y = 0; y < pDib->GetHeight(); ++y) {
        for (DWORD x = 0; x < pDib->GetWidth(); ++x) {
            const SPixel px = GetPixel(*pDib, x, y);
            // The weights add up to 256 and 128 rounds to nearest: white gives (65280 + 128) / 256
            // = 255, so the result fits a byte.
            const auto v = BYTE((19 * px.b0 + 183 * px.b1 + 54 * px.b2 + 128) / 256);
            SetPixel(*pDib, x, y, {v, v, v});
        }
    }
}

inline void OracleInvert(CDib* pDib)
{
    for (DWORD y = 0; y < pDib->GetHeight(); ++y) {
        for (DWORD x = 0; x < pDib->GetWidth(); ++x) {
            const SPixel px = GetPixel(*pDib, x, y);
            SetPixel(*pDib, x, y, {BYTE(255 - px.b0), BYTE(255 - px.b1), BYTE(255 - px.b2)});
        }
    }
}

} // namespace filtertest
