// Runs the row kernels over an image: point filters row by row (or as one span when the rows
// have no padding), 3x3 filters with a ring of two saved rows.
#include <cstdint>
#include <memory>
#include <new>

#include "filters/rowkernels.h"

namespace filters {
namespace {

constexpr std::size_t kPixelBytes = 3;
// Row buffers start on their own cache line.
constexpr std::size_t kCacheLine = 64;

struct SGeometry {
    BYTE* pBits;
    std::size_t nWidth;
    std::size_t nHeight;
    std::size_t nLineWidth;
    std::size_t RowBytes() const { return kPixelBytes * nWidth; }
};

SGeometry GeometryOf(const CDib& dib)
{
    return {dib.GetBits(), dib.GetWidth(), dib.GetHeight(), dib.GetLineWidth()};
}

// Calls fn(row, bytes) for the pixel bytes of every row, or once for the whole image when the
// rows carry no padding.
template <class Fn>
void ForEachSpan(const SGeometry& g, Fn fn)
{
    if (g.nLineWidth == g.RowBytes()) {
        fn(g.pBits, g.RowBytes() * g.nHeight);
        return;
    }
    for (std::size_t y = 0; y < g.nHeight; ++y)
        fn(g.pBits + y * g.nLineWidth, g.RowBytes());
}

std::size_t RoundUp(std::size_t n, std::size_t nTo) { return (n + nTo - 1) / nTo * nTo; }

} // namespace

void RunInvert(CDib* pDst, const SKernels& kernels)
{
    ForEachSpan(GeometryOf(*pDst), [&](BYTE* p, std::size_t nBytes) { kernels.pfnInvert(p, nBytes); });
}

void RunGray(CDib* pDst, const SKernels& kernels)
{
    ForEachSpan(GeometryOf(*pDst),
                [&](BYTE* p, std::size_t nBytes) { kernels.pfnGray(p, nBytes / kPixelBytes); });
}

BOOL RunWindow(CDib* pDst, const SWindowKernel& kernel)
{
    const SGeometry g = GeometryOf(*pDst);
    const std::size_t nRowBytes = g.RowBytes();
    const std::size_t nStride = RoundUp(nRowBytes, kCacheLine);
    constexpr std::size_t kSavedRows = 2;
    const std::size_t nBuffers = std::size_t(kernel.nColumnBuffers) + kSavedRows;
    std::unique_ptr<BYTE[]> pBuffer(new (std::nothrow) BYTE[nStride * nBuffers + kCacheLine]);
    if (!pBuffer)
        return FALSE;

    BYTE* pBase = pBuffer.get() + (kCacheLine - reinterpret_cast<std::uintptr_t>(pBuffer.get()) % kCacheLine);
    BYTE* arrCols[kMaxColumnBuffers] = {};
    for (int c = 0; c < kernel.nColumnBuffers; ++c)
        arrCols[c] = pBase + std::size_t(c) * nStride;
    BYTE* arrSaved[kSavedRows] = {pBase + (nBuffers - 2) * nStride, pBase + (nBuffers - 1) * nStride};

    // Row 0 is never written, so it serves as the original of the row above row 1.
    const BYTE* pAbove = g.pBits;
    for (std::size_t y = 1; y + 1 < g.nHeight; ++y) {
        BYTE* pRow = g.pBits + y * g.nLineWidth;
        const BYTE* arrRows[3] = {pAbove, pRow, pRow + g.nLineWidth};
        BYTE* pSaved = arrSaved[y % kSavedRows];
        kernel.pfnColumns(arrRows, arrCols, pSaved, nRowBytes);
        kernel.pfnRow(arrCols, pRow, nRowBytes);
        pAbove = pSaved;
    }
    return TRUE;
}

} // namespace filters
