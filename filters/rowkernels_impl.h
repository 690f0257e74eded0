// The row kernels, written once over a vector type V and included by one source file per
// instruction set.
//
// The including file defines MENDO_KERNEL_TARGET (the function attribute that enables its
// instruction set, or nothing) before including this header, and then a vector type with
//   T, kWidth, Load(p), Store(p, v), Min(a, b), Max(a, b), Not(a)
// (byte lanes, unaligned memory). Each vector loop returns how far it got, and the same template
// over CByteOps finishes the tail one byte at a time, so the tail gives exactly the bytes the
// vector loop would. Everything here has internal linkage: each file gets its own copy compiled
// for its own instruction set.
#pragma once

#ifndef MENDO_KERNEL_TARGET
#error "define MENDO_KERNEL_TARGET before including filters/rowkernels_impl.h"
#endif

#include <cstddef>

#include "filters/rowkernels.h"
#include "platform/win32/windef.h"

namespace filters {
namespace {

// Channel neighbours in a row of 3-byte pixels.
constexpr std::size_t kPixelBytes = 3;

struct CByteOps {
    using T = BYTE;
    static constexpr std::size_t kWidth = 1;
    static T Load(const BYTE* p) { return *p; }
    static void Store(BYTE* p, T v) { *p = v; }
    static T Min(T a, T b) { return a < b ? a : b; }
    static T Max(T a, T b) { return a < b ? b : a; }
    static T Not(T a) { return T(~a); }
    static std::size_t GrayBlocks(BYTE*, std::size_t) { return 0; }
};

template <class V, bool bMax>
MENDO_KERNEL_TARGET inline typename V::T Extreme(typename V::T a, typename V::T b)
{
    if constexpr (bMax)
        return V::Max(a, b);
    else
        return V::Min(a, b);
}

template <class V>
MENDO_KERNEL_TARGET inline typename V::T Median3(typename V::T a, typename V::T b, typename V::T c)
{
    return V::Max(V::Min(a, b), V::Min(V::Max(a, b), c));
}

// Invert --------------------------------------------------------------------------------------

template <class V>
MENDO_KERNEL_TARGET std::size_t InvertSpan(BYTE* p, std::size_t x, std::size_t n)
{
    for (; x + V::kWidth <= n; x += V::kWidth)
        V::Store(p + x, V::Not(V::Load(p + x)));
    return x;
}

template <class V>
MENDO_KERNEL_TARGET void InvertKernel(BYTE* p, std::size_t nBytes)
{
    InvertSpan<CByteOps>(p, InvertSpan<V>(p, 0, nBytes), nBytes);
}

// Gray: the weights add up to 256, so a gray pixel keeps its value -----------------------------

inline constexpr unsigned kGrayBlue = 19;
inline constexpr unsigned kGrayGreen = 183;
inline constexpr unsigned kGrayRed = 54;

MENDO_KERNEL_TARGET inline void GrayPixels(BYTE* p, std::size_t k, std::size_t nPixels)
{
    for (; k < nPixels; ++k) {
        BYTE* q = p + kPixelBytes * k;
        const auto v = BYTE((kGrayBlue * q[0] + kGrayGreen * q[1] + kGrayRed * q[2] + 128) >> 8);
        q[0] = v;
        q[1] = v;
        q[2] = v;
    }
}

// V::GrayBlocks(p, nPixels) converts a leading run of pixels and returns how many.
template <class V>
MENDO_KERNEL_TARGET void GrayKernel(BYTE* p, std::size_t nPixels)
{
    GrayPixels(p, V::GrayBlocks(p, nPixels), nPixels);
}

// Dilation and erosion: the extreme of each column, then of three neighbouring columns ---------

template <class V, bool bMax>
MENDO_KERNEL_TARGET std::size_t ExtremeColumns(const BYTE* const* ppRows, BYTE* pCol, BYTE* pSave,
                                               std::size_t x, std::size_t n)
{
    for (; x + V::kWidth <= n; x += V::kWidth) {
        const auto vCur = V::Load(ppRows[1] + x);
        V::Store(pSave + x, vCur);
        const auto vPair = Extreme<V, bMax>(V::Load(ppRows[0] + x), vCur);
        V::Store(pCol + x, Extreme<V, bMax>(vPair, V::Load(ppRows[2] + x)));
    }
    return x;
}

template <class V, bool bMax>
MENDO_KERNEL_TARGET void ExtremeColumnsKernel(const BYTE* const* ppRows, BYTE* const* ppCols, BYTE* pSave,
                                              std::size_t nBytes)
{
    const std::size_t x = ExtremeColumns<V, bMax>(ppRows, ppCols[0], pSave, 0, nBytes);
    ExtremeColumns<CByteOps, bMax>(ppRows, ppCols[0], pSave, x, nBytes);
}

template <class V, bool bMax>
MENDO_KERNEL_TARGET std::size_t ExtremeRow(const BYTE* pCol, BYTE* pOut, std::size_t x, std::size_t n)
{
    for (; x + V::kWidth + kPixelBytes <= n; x += V::kWidth) {
        const auto vSides = Extreme<V, bMax>(V::Load(pCol + x - kPixelBytes), V::Load(pCol + x + kPixelBytes));
        V::Store(pOut + x, Extreme<V, bMax>(vSides, V::Load(pCol + x)));
    }
    return x;
}

template <class V, bool bMax>
MENDO_KERNEL_TARGET void ExtremeRowKernel(const BYTE* const* ppCols, BYTE* pOut, std::size_t nBytes)
{
    const std::size_t x = ExtremeRow<V, bMax>(ppCols[0], pOut, kPixelBytes, nBytes);
    ExtremeRow<CByteOps, bMax>(ppCols[0], pOut, x, nBytes);
}

// Median: each column sorted once and shared by the three windows that contain it. With the
// columns sorted, the median of the nine is the median of (largest low, middle of the middles,
// smallest high).

template <class V>
MENDO_KERNEL_TARGET std::size_t SortColumns(const BYTE* const* ppRows, BYTE* const* ppCols, BYTE* pSave,
                                            std::size_t x, std::size_t n)
{
    for (; x + V::kWidth <= n; x += V::kWidth) {
        const auto vCur = V::Load(ppRows[1] + x);
        V::Store(pSave + x, vCur);
        const auto vPrev = V::Load(ppRows[0] + x);
        const auto vNext = V::Load(ppRows[2] + x);
        const auto vLow = V::Min(vPrev, vCur);
        const auto vHigh = V::Max(vPrev, vCur);
        V::Store(ppCols[0] + x, V::Min(vLow, vNext));
        V::Store(ppCols[1] + x, V::Max(vLow, V::Min(vHigh, vNext)));
        V::Store(ppCols[2] + x, V::Max(vHigh, vNext));
    }
    return x;
}

template <class V>
MENDO_KERNEL_TARGET void SortColumnsKernel(const BYTE* const* ppRows, BYTE* const* ppCols, BYTE* pSave,
                                           std::size_t nBytes)
{
    SortColumns<CByteOps>(ppRows, ppCols, pSave, SortColumns<V>(ppRows, ppCols, pSave, 0, nBytes), nBytes);
}

template <class V>
MENDO_KERNEL_TARGET inline typename V::T Neighbours(const BYTE* pCol, std::size_t x, typename V::T* pLeft,
                                                    typename V::T* pRight)
{
    *pLeft = V::Load(pCol + x - kPixelBytes);
    *pRight = V::Load(pCol + x + kPixelBytes);
    return V::Load(pCol + x);
}

template <class V>
MENDO_KERNEL_TARGET std::size_t MedianRow(const BYTE* const* ppCols, BYTE* pOut, std::size_t x, std::size_t n)
{
    for (; x + V::kWidth + kPixelBytes <= n; x += V::kWidth) {
        typename V::T vLeft, vRight;
        const auto vLow0 = Neighbours<V>(ppCols[0], x, &vLeft, &vRight);
        const auto vLow = V::Max(V::Max(vLeft, vRight), vLow0);
        const auto vMid0 = Neighbours<V>(ppCols[1], x, &vLeft, &vRight);
        const auto vMid = Median3<V>(vLeft, vMid0, vRight);
        const auto vHigh0 = Neighbours<V>(ppCols[2], x, &vLeft, &vRight);
        const auto vHigh = V::Min(V::Min(vLeft, vRight), vHigh0);
        V::Store(pOut + x, Median3<V>(vLow, vMid, vHigh));
    }
    return x;
}

template <class V>
MENDO_KERNEL_TARGET void MedianRowKernel(const BYTE* const* ppCols, BYTE* pOut, std::size_t nBytes)
{
    MedianRow<CByteOps>(ppCols, pOut, MedianRow<V>(ppCols, pOut, kPixelBytes, nBytes), nBytes);
}

// The table of one instruction set.
template <class V>
constexpr SKernels MakeKernels(const char* pszName)
{
    return SKernels{
        pszName,
        &InvertKernel<V>,
        &GrayKernel<V>,
        {&ExtremeColumnsKernel<V, true>, &ExtremeRowKernel<V, true>, 1},
        {&ExtremeColumnsKernel<V, false>, &ExtremeRowKernel<V, false>, 1},
        {&SortColumnsKernel<V>, &MedianRowKernel<V>, 3},
    };
}

} // namespace
} // namespace filters
