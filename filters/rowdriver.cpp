// Runs the row kernels over an image: point filters row by row (or as one span when the rows
// have no padding), 3x3 filters with a ring of row summaries.
#include <cstdint>
#include <memory>
#include <new>

#include "filters/rowkernels.h"
#include "platform/win32/debug.h"

namespace filters {
namespace {

constexpr std::size_t kPixelBytes = 3;
// Summary planes start on their own cache line, shifted by less than the widest vector.
constexpr std::size_t kCacheLine = 64;
constexpr std::size_t kVectorAlign = 32;
// How many rows ahead of those it reads a two-row pass fetches.
constexpr std::size_t kPrefetchRows = 3;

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
std::size_t ToAligned(const BYTE* p, std::size_t nTo) { return (nTo - reinterpret_cast<std::uintptr_t>(p) % nTo) % nTo; }

BOOL RunWindow(CDib* pDst, const SWindowKernel& kernel)
{
    const SGeometry g = GeometryOf(*pDst);
    const std::size_t nRowBytes = g.RowBytes();
    // A summary plane holds the bytes [3, n - 3) of its row, shifted so that its stores align
    // where the output row's do.
    const std::size_t nStride = RoundUp(nRowBytes - 2 * kPixelBytes + kVectorAlign, kCacheLine);
    // The summaries of the rows above, at and below the output row, and of the row after when
    // two rows are made per pass.
    constexpr std::size_t kRing = 4;
    const std::size_t nPlanes = std::size_t(kernel.nPlanes);
    const std::size_t nSlot = nStride * nPlanes;
    std::unique_ptr<BYTE[]> pBuffer(new (std::nothrow) BYTE[nSlot * kRing + kCacheLine]);
    if (!pBuffer)
        return FALSE;
    BYTE* pBase = pBuffer.get() + ToAligned(pBuffer.get(), kCacheLine);

    BYTE* arrRing[kRing][kMaxPlanes] = {};
    auto Slot = [&](std::size_t y) { return arrRing[y % kRing]; };
    // Places the planes of row y's summary for stores aligned with those into pOut.
    auto PlaceSlot = [&](std::size_t y, const BYTE* pOut) {
        const std::size_t nShift = reinterpret_cast<std::uintptr_t>(pOut + kPixelBytes) % kVectorAlign;
        for (std::size_t c = 0; c < nPlanes; ++c)
            arrRing[y % kRing][c] = pBase + (y % kRing) * nSlot + c * nStride + nShift;
        return Slot(y);
    };
    auto Row = [&](std::size_t y) { return g.pBits + y * g.nLineWidth; };

    kernel.pfnSummarise(Row(0), PlaceSlot(0, Row(0)), nRowBytes);
    kernel.pfnSummarise(Row(1), PlaceSlot(1, Row(1)), nRowBytes);
    std::size_t y = 1;
    if (kernel.pfnPair) {
        for (; y + 2 < g.nHeight; y += 2) {
            BYTE* const* ppNew1 = PlaceSlot(y + 1, Row(y));
            BYTE* const* ppNew2 = PlaceSlot(y + 2, Row(y));
            // Near the end the rows ahead are the ones being read, already in the cache.
            const bool bAhead = y + 2 + kPrefetchRows < g.nHeight;
            const BYTE* pAhead1 = Row(bAhead ? y + 1 + kPrefetchRows : y + 1);
            const BYTE* pAhead2 = Row(bAhead ? y + 2 + kPrefetchRows : y + 2);
            kernel.pfnPair({Row(y + 1), Row(y + 2), ppNew1, ppNew2, Slot(y - 1), Slot(y), Row(y), pAhead1, pAhead2},
                           nRowBytes);
        }
    }
    for (; y + 1 < g.nHeight; ++y) {
        BYTE* const* ppNew = PlaceSlot(y + 1, Row(y));
        kernel.pfnRow(Row(y + 1), ppNew, Slot(y - 1), Slot(y), Row(y), nRowBytes);
    }
    return TRUE;
}

constexpr WORD kBitCount = 24;
constexpr DWORD kWindowSize = 3;

} // namespace

BOOL RunKernels(CDib* pDst, const SKernel& kernel)
{
    // Geometry first: an empty image reads as 0 x 0 (and fails the accessors' assertion in a
    // debug build) before anything touches its bits.
    const bool bWindow = kernel.kind == SKernel::Kind::kWindow;
    const DWORD nLeast = bWindow ? kWindowSize : 1;
    if (pDst->GetWidth() < nLeast || pDst->GetHeight() < nLeast)
        return TRUE;
    if (pDst->GetBitCount() != kBitCount)
        return FALSE;
    if (bWindow) {
        MENDO_ASSERT("filters", pDst->GetBits());
        return RunWindow(pDst, kernel.window);
    }
    const auto pfnPoint = kernel.pfnPoint;
    const std::size_t nUnit = kernel.kind == SKernel::Kind::kPixels ? kPixelBytes : 1;
    ForEachSpan(GeometryOf(*pDst), [&](BYTE* p, std::size_t nBytes) { pfnPoint(p, nBytes / nUnit); });
    return TRUE;
}

} // namespace filters
