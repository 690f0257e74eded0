/*
 * Checks an image's size and depth, then has the row drivers change it in place with the kernel
 * table picked for this CPU. ApplyFilter reaches the five filters through the table's function
 * pointers; the point filters call their drivers directly, while the 3x3 ones share one guarded
 * path. An image too small to process counts as success, whatever its depth.
 */
#include "filters/filters.h"

#include "filters/filtertable.h"
#include "filters/rowkernels.h"
#include "platform/win32/debug.h"

namespace {

constexpr WORD kBitCount = 24;
constexpr DWORD kWindowSize = 3;

// Geometry first: an empty image reads as 0 x 0 (and fails the accessors' assertion in a debug
// build) before anything touches its bits.
bool HasPixels(const CDib& dib) { return dib.GetWidth() > 0 && dib.GetHeight() > 0; }
// RunWindow relies on this: it summarises rows 0 and 1 unconditionally and subtracts 6 from the
// unsigned row byte count, which would wrap at width 1.
bool HasInterior(const CDib& dib) { return dib.GetWidth() >= kWindowSize && dib.GetHeight() >= kWindowSize; }

BOOL WindowFilter(CDib* pDst, const filters::SWindowKernel& kernel)
{
    if (!HasInterior(*pDst))
        return TRUE;
    if (pDst->GetBitCount() != kBitCount)
        return FALSE;
    MENDO_ASSERT("filters", pDst->GetBits());
    return filters::RunWindow(pDst, kernel);
}

} // namespace

void ApplyFilter(CDib* pDst, int nFilter)
{
    if (const SFilterInfo* pFilter = FindFilterByCode(nFilter))
        pFilter->pfnFilter(pDst);
}

BOOL GrayScale(CDib* pDst)
{
    if (!HasPixels(*pDst))
        return TRUE;
    // The kernels step through 3-byte pixels, so another depth would be misread.
    if (pDst->GetBitCount() != kBitCount)
        return FALSE;
    filters::RunGray(pDst, filters::ActiveKernels());
    return TRUE;
}

BOOL Invert(CDib* pDst)
{
    if (!HasPixels(*pDst))
        return TRUE;
    if (pDst->GetBitCount() != kBitCount)
        return FALSE;
    filters::RunInvert(pDst, filters::ActiveKernels());
    return TRUE;
}

BOOL Dilation(CDib* pDst) { return WindowFilter(pDst, filters::ActiveKernels().dilation); }

BOOL Erosion(CDib* pDst) { return WindowFilter(pDst, filters::ActiveKernels().erosion); }

BOOL Median(CDib* pDst)
{
    MENDO_ASSERT("filters", pDst->GetBitCount()==24);
    return WindowFilter(pDst, filters::ActiveKernels().median);
}

void UpdateMax(BYTE* pValue, BYTE v)
{
    if (v > *pValue)
        *pValue = v;
}

void UpdateMin(BYTE* pValue, BYTE v)
{
    if (v < *pValue)
        *pValue = v;
}

void SortNine(BYTE* pArray)
{
    constexpr int kCount = 9;
    for (int i = 0; i < kCount - 1; ++i) {
        // Each pass moves the largest remaining value to the end, so pass i can skip the last i
        // places: 3,1,2 becomes 1,2,3 in one pass.
        for (int j = 0; j < kCount - 1 - i; ++j) {
            if (pArray[j] > pArray[j + 1]) {
                const BYTE t = pArray[j];
                pArray[j] = pArray[j + 1];
                pArray[j + 1] = t;
            }
        }
    }
}
