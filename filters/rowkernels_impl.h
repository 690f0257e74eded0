// The row kernels, written once over a vector type V and included by one source file per
// instruction set.
//
// The including file defines MENDO_KERNEL_TARGET (the function attribute that enables its
// instruction set, or nothing) before including this header, and then a vector type with
//   T, kWidth, Load(p), Store(p, v), Min(a, b), Max(a, b), Not(a), GraySpan(p, nPixels)
// (byte lanes, unaligned memory). A kernel is a step functor, Step<V>(x), that the same loops run
// with V and with CByteOps (one byte at a time), so that narrow rows give exactly the bytes the
// vector steps would. Everything here has internal linkage: each file gets its own copy compiled
// for its own instruction set.
//
// Stores dominate: a vector store that straddles a cache line costs about as much as the rest of
// a step. So the loops store at aligned addresses and cover the unaligned ends with one extra
// step each, overlapping its neighbour with the same values.
#pragma once

#ifndef MENDO_KERNEL_TARGET
#error "define MENDO_KERNEL_TARGET before including filters/rowkernels_impl.h"
#endif

#include <cstddef>
#include <cstdint>
#include <utility>

#include "filters/filters.h"
#include "filters/filtertable.h"
#include "filters/rowkernels.h"
#include "platform/win32/windef.h"

// A kernel step, always inlined into its loop: as a call it would pass its pointers through
// memory on every step.
#define MENDO_KERNEL_STEP MENDO_KERNEL_TARGET __attribute__((always_inline)) inline

namespace filters {
namespace {

// Channel neighbours in a row of 3-byte pixels.
constexpr std::size_t kPixelBytes = 3;
// The window filters compute bytes [kFirst, n - kFirst) of a row.
constexpr std::size_t kFirst = kPixelBytes;

struct CByteOps {
    using T = BYTE;
    static constexpr std::size_t kWidth = 1;
    static T Load(const BYTE* p) { return *p; }
    static void Store(BYTE* p, T v) { *p = v; }
    static T Min(T a, T b) { return a < b ? a : b; }
    static T Max(T a, T b) { return a < b ? b : a; }
    static T Not(T a) { return T(~a); }
    static std::size_t GraySpan(BYTE*, std::size_t) { return 0; }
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

// How many bytes from p to the next address aligned for V's stores.
template <class V>
inline std::size_t ToAligned(const BYTE* p)
{
    return (V::kWidth - reinterpret_cast<std::uintptr_t>(p) % V::kWidth) % V::kWidth;
}

template <class V, class Op>
MENDO_KERNEL_TARGET inline std::size_t RunSteps(const Op& op, std::size_t x, std::size_t nEnd)
{
    for (; x + V::kWidth <= nEnd; x += V::kWidth)
        op.template Step<V>(x);
    return x;
}

// Runs a window kernel over bytes [kFirst, n - kFirst), aligning the stores of the address
// pAtFirst stands for at kFirst. Its outputs are never its inputs, so the steps may overlap.
template <class V, class Op>
MENDO_KERNEL_TARGET void RunInterior(const Op& op, const BYTE* pAtFirst, std::size_t nBytes)
{
    const std::size_t nEnd = nBytes - kFirst;
    if (nEnd - kFirst < V::kWidth) {
        RunSteps<CByteOps>(op, kFirst, nEnd);
        return;
    }
    op.template Step<V>(kFirst);
    const std::size_t x = RunSteps<V>(op, kFirst + ToAligned<V>(pAtFirst), nEnd);
    if (x < nEnd)
        op.template Step<V>(nEnd - V::kWidth);
}

// Invert --------------------------------------------------------------------------------------

// In place, so the unaligned ends are loaded before anything is written and stored last.
template <class V>
MENDO_KERNEL_TARGET void InvertKernel(BYTE* p, std::size_t nBytes)
{
    if (nBytes < V::kWidth) {
        for (std::size_t x = 0; x < nBytes; ++x)
            p[x] = BYTE(~p[x]);
        return;
    }
    const auto vHead = V::Not(V::Load(p));
    const auto vTail = V::Not(V::Load(p + nBytes - V::kWidth));
    for (std::size_t x = ToAligned<V>(p); x + V::kWidth <= nBytes; x += V::kWidth)
        V::Store(p + x, V::Not(V::Load(p + x)));
    V::Store(p, vHead);
    V::Store(p + nBytes - V::kWidth, vTail);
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

// V::GraySpan(p, nPixels) converts all the pixels, or none when the span is too short for it.
template <class V>
MENDO_KERNEL_TARGET void GrayKernel(BYTE* p, std::size_t nPixels)
{
    GrayPixels(p, V::GraySpan(p, nPixels), nPixels);
}

// The planes of one row's summary, read once so that no store makes the compiler fetch them again.
template <class Byte>
struct SPlanes {
    Byte* p0;
    Byte* p1;
    Byte* p2;
    explicit SPlanes(Byte* const* ppPlanes) : p0(ppPlanes[0]), p1(ppPlanes[1]), p2(ppPlanes[2]) {}
};

// Dilation and erosion: the summary of a row is the extreme of each byte's left, own and right
// value; the output is the extreme of the summaries of the rows above, at and below.

template <class V, bool bMax>
MENDO_KERNEL_TARGET inline typename V::T ExtremeOfTriple(const BYTE* pSrc, std::size_t x)
{
    const auto vSides = Extreme<V, bMax>(V::Load(pSrc + x - kPixelBytes), V::Load(pSrc + x + kPixelBytes));
    return Extreme<V, bMax>(vSides, V::Load(pSrc + x));
}

template <bool bMax>
struct CExtremeSummary {
    const BYTE* pSrc;
    BYTE* pPlane;
    template <class V>
    MENDO_KERNEL_STEP void Step(std::size_t x) const
    {
        V::Store(pPlane + x - kFirst, ExtremeOfTriple<V, bMax>(pSrc, x));
    }
};

template <bool bMax>
struct CExtremeRow {
    const BYTE* pSrc;
    BYTE* pNew;
    const BYTE* pPrev;
    const BYTE* pCur;
    BYTE* pOut;
    template <class V>
    MENDO_KERNEL_STEP void Step(std::size_t x) const
    {
        const auto vNew = ExtremeOfTriple<V, bMax>(pSrc, x);
        V::Store(pNew + x - kFirst, vNew);
        const auto vOld = Extreme<V, bMax>(V::Load(pPrev + x - kFirst), V::Load(pCur + x - kFirst));
        V::Store(pOut + x, Extreme<V, bMax>(vOld, vNew));
    }
};

template <class V, bool bMax>
MENDO_KERNEL_TARGET void ExtremeSummaryKernel(const BYTE* pSrc, BYTE* const* ppPlanes, std::size_t nBytes)
{
    const CExtremeSummary<bMax> op{pSrc, ppPlanes[0]};
    RunInterior<V>(op, op.pPlane, nBytes);
}

template <class V, bool bMax>
MENDO_KERNEL_TARGET void ExtremeRowKernel(const BYTE* pSrc, BYTE* const* ppNew, const BYTE* const* ppPrev,
                                          const BYTE* const* ppCur, BYTE* pOut, std::size_t nBytes)
{
    RunInterior<V>(CExtremeRow<bMax>{pSrc, ppNew[0], ppPrev[0], ppCur[0], pOut}, pOut + kFirst, nBytes);
}

// Median: the summary of a row is each byte's left, own and right value sorted (low, middle,
// high), shared by the three windows that hold that row. With the rows of a window sorted, the
// median of the nine is the median of (largest low, middle of the middles, smallest high).

template <class V>
struct STriple {
    typename V::T vLow, vMid, vHigh;
};

template <class V>
MENDO_KERNEL_TARGET inline STriple<V> SortedTriple(const BYTE* pSrc, std::size_t x)
{
    const auto vLeft = V::Load(pSrc + x - kPixelBytes);
    const auto vRight = V::Load(pSrc + x + kPixelBytes);
    const auto vCentre = V::Load(pSrc + x);
    const auto vLow = V::Min(vLeft, vRight);
    const auto vHigh = V::Max(vLeft, vRight);
    return {V::Min(vLow, vCentre), V::Max(vLow, V::Min(vHigh, vCentre)), V::Max(vHigh, vCentre)};
}

template <class V>
MENDO_KERNEL_TARGET inline void StoreTriple(const SPlanes<BYTE>& planes, std::size_t nAt, const STriple<V>& t)
{
    V::Store(planes.p0 + nAt, t.vLow);
    V::Store(planes.p1 + nAt, t.vMid);
    V::Store(planes.p2 + nAt, t.vHigh);
}

struct CSortedSummary {
    const BYTE* pSrc;
    SPlanes<BYTE> planes;
    template <class V>
    MENDO_KERNEL_STEP void Step(std::size_t x) const
    {
        StoreTriple<V>(planes, x - kFirst, SortedTriple<V>(pSrc, x));
    }
};

struct CMedianRow {
    const BYTE* pSrc;
    SPlanes<BYTE> next;
    SPlanes<const BYTE> prev;
    SPlanes<const BYTE> cur;
    BYTE* pOut;
    template <class V>
    MENDO_KERNEL_STEP void Step(std::size_t x) const
    {
        const std::size_t nAt = x - kFirst;
        const STriple<V> t = SortedTriple<V>(pSrc, x);
        StoreTriple<V>(next, nAt, t);
        const auto vLow = V::Max(V::Max(V::Load(prev.p0 + nAt), V::Load(cur.p0 + nAt)), t.vLow);
        const auto vMid = Median3<V>(V::Load(prev.p1 + nAt), V::Load(cur.p1 + nAt), t.vMid);
        const auto vHigh = V::Min(V::Min(V::Load(prev.p2 + nAt), V::Load(cur.p2 + nAt)), t.vHigh);
        V::Store(pOut + x, Median3<V>(vLow, vMid, vHigh));
    }
};

constexpr std::size_t kPrefetchAlternate = 32;

// Two output rows, y and y + 1: their windows share the summaries of rows y and y + 1, and so
// the parts of the window those two give (largest low, smallest high, the middles ordered).
struct CMedianPair {
    const BYTE* pRow1;
    const BYTE* pRow2;
    SPlanes<BYTE> next1;
    SPlanes<BYTE> next2;
    SPlanes<const BYTE> prev;
    SPlanes<const BYTE> cur;
    BYTE* pOut0;
    const BYTE* pAhead1;
    const BYTE* pAhead2;
    // Computes both outputs at x from the rows as they were, stores all but row y + 1's.
    template <class V>
    MENDO_KERNEL_STEP typename V::T Step(std::size_t x) const
    {
        const std::size_t nAt = x - kFirst;
        // Each step fetches from one of the two rows ahead, in turn every 32 bytes: every line of
        // both rows once with 32-byte steps, twice with 16-byte ones.
        __builtin_prefetch(((x & kPrefetchAlternate) != 0 ? pAhead2 : pAhead1) + x);
        const STriple<V> t1 = SortedTriple<V>(pRow1, x);
        const STriple<V> t2 = SortedTriple<V>(pRow2, x);
        StoreTriple<V>(next1, nAt, t1);
        StoreTriple<V>(next2, nAt, t2);

        const auto vLows = V::Max(V::Load(cur.p0 + nAt), t1.vLow);
        const auto vHighs = V::Min(V::Load(cur.p2 + nAt), t1.vHigh);
        const auto vMid = V::Load(cur.p1 + nAt);
        const auto vMidLow = V::Min(vMid, t1.vMid);
        const auto vMidHigh = V::Max(vMid, t1.vMid);

        const auto vLow0 = V::Max(vLows, V::Load(prev.p0 + nAt));
        const auto vHigh0 = V::Min(vHighs, V::Load(prev.p2 + nAt));
        const auto vMid0 = V::Max(vMidLow, V::Min(vMidHigh, V::Load(prev.p1 + nAt)));
        V::Store(pOut0 + x, Median3<V>(vLow0, vMid0, vHigh0));

        const auto vLow1 = V::Max(vLows, t2.vLow);
        const auto vHigh1 = V::Min(vHighs, t2.vHigh);
        const auto vMid1 = V::Max(vMidLow, V::Min(vMidHigh, t2.vMid));
        return Median3<V>(vLow1, vMid1, vHigh1);
    }
};

template <class V>
MENDO_KERNEL_TARGET void SortedSummaryKernel(const BYTE* pSrc, BYTE* const* ppPlanes, std::size_t nBytes)
{
    const CSortedSummary op{pSrc, SPlanes<BYTE>(ppPlanes)};
    RunInterior<V>(op, op.planes.p0, nBytes);
}

template <class V>
MENDO_KERNEL_TARGET void MedianRowKernel(const BYTE* pSrc, BYTE* const* ppNew, const BYTE* const* ppPrev,
                                         const BYTE* const* ppCur, BYTE* pOut, std::size_t nBytes)
{
    const CMedianRow op{pSrc, SPlanes<BYTE>(ppNew), SPlanes<const BYTE>(ppPrev), SPlanes<const BYTE>(ppCur), pOut};
    RunInterior<V>(op, pOut + kFirst, nBytes);
}

// Row y + 1 is read at x - 3 .. x + 3 and written at x, so each of its output vectors is held
// back until the next step has loaded what it needs, and the two unaligned ends, computed before
// anything is written, are stored last (over the same values their neighbours wrote). That needs
// steps of at least a pixel; bytes one at a time, and rows too short for one vector, run as two
// single rows.
template <class V>
MENDO_KERNEL_TARGET void MedianPairKernel(const SPairRows& rows, std::size_t nBytes)
{
    const std::size_t nEnd = nBytes - kFirst;
    if (V::kWidth < kPixelBytes || nEnd - kFirst < V::kWidth) {
        const SPlanes<const BYTE> cur(rows.ppCur);
        const SPlanes<const BYTE> next1(rows.ppNew1);
        RunSteps<CByteOps>(CMedianRow{rows.pRow1, SPlanes<BYTE>(rows.ppNew1), SPlanes<const BYTE>(rows.ppPrev), cur,
                                      rows.pOut0},
                           kFirst, nEnd);
        RunSteps<CByteOps>(CMedianRow{rows.pRow2, SPlanes<BYTE>(rows.ppNew2), cur, next1, rows.pRow1}, kFirst, nEnd);
        return;
    }
    const CMedianPair op{rows.pRow1,
                         rows.pRow2,
                         SPlanes<BYTE>(rows.ppNew1),
                         SPlanes<BYTE>(rows.ppNew2),
                         SPlanes<const BYTE>(rows.ppPrev),
                         SPlanes<const BYTE>(rows.ppCur),
                         rows.pOut0,
                         rows.pAhead1,
                         rows.pAhead2};
    BYTE* pOut1 = rows.pRow1;
    const std::size_t nTail = nEnd - V::kWidth;
    const auto vHead = op.template Step<V>(kFirst);
    const auto vTail = op.template Step<V>(nTail);
    std::size_t x = kFirst + ToAligned<V>(rows.pOut0 + kFirst);
    if (x + V::kWidth <= nEnd) {
        auto vHeld = op.template Step<V>(x);
        for (x += V::kWidth; x + V::kWidth <= nEnd; x += V::kWidth) {
            const auto vNext = op.template Step<V>(x);
            V::Store(pOut1 + x - V::kWidth, vHeld);
            vHeld = vNext;
        }
        V::Store(pOut1 + x - V::kWidth, vHeld);
    }
    V::Store(pOut1 + kFirst, vHead);
    V::Store(pOut1 + nTail, vTail);
}

// Each filter's kernels, by its code in the filter table: Make<V>() gives them over V. Every row
// of the table needs one (a row without is an incomplete type where its table is made).
template <int nCode>
struct CKernelsOf;

template <>
struct CKernelsOf<FILTER_GRAYSCALE> {
    template <class V>
    static constexpr SKernel Make()
    {
        return {SKernel::Kind::kPixels, &GrayKernel<V>, {}};
    }
};

template <>
struct CKernelsOf<FILTER_INVERT> {
    template <class V>
    static constexpr SKernel Make()
    {
        return {SKernel::Kind::kBytes, &InvertKernel<V>, {}};
    }
};

template <>
struct CKernelsOf<FILTER_DILATION> {
    template <class V>
    static constexpr SKernel Make()
    {
        return {SKernel::Kind::kWindow, nullptr, {&ExtremeSummaryKernel<V, true>, &ExtremeRowKernel<V, true>, nullptr, 1}};
    }
};

template <>
struct CKernelsOf<FILTER_EROSION> {
    template <class V>
    static constexpr SKernel Make()
    {
        return {SKernel::Kind::kWindow, nullptr, {&ExtremeSummaryKernel<V, false>, &ExtremeRowKernel<V, false>, nullptr, 1}};
    }
};

template <>
struct CKernelsOf<FILTER_MEDIAN> {
    template <class V>
    static constexpr SKernel Make()
    {
        return {SKernel::Kind::kWindow, nullptr, {&SortedSummaryKernel<V>, &MedianRowKernel<V>, &MedianPairKernel<V>, 3}};
    }
};

// The table of one instruction set: the kernels of every row of the filter table, in its order.
template <class V, std::size_t... nRow>
constexpr SKernels MakeKernels(const char* pszName, std::index_sequence<nRow...>)
{
    return SKernels{pszName, {CKernelsOf<kFilterTable[nRow].nCode>::template Make<V>()...}};
}

template <class V>
constexpr SKernels MakeKernels(const char* pszName)
{
    return MakeKernels<V>(pszName, std::make_index_sequence<std::size(kFilterTable)>{});
}

} // namespace
} // namespace filters

#undef MENDO_KERNEL_STEP
