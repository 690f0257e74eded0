/*
 * Links the filter codes to the row kernels chosen for this CPU. ApplyFilter finds a code's row
 * and calls its function, which looks up the same row again for the kernels it hands to
 * RunKernels.
 */
#include "filters/filters.h"

#include "filters/filtertable.h"
#include "filters/rowkernels.h"
#include "platform/win32/debug.h"

namespace {

// The kernels of the row of nCode in the table chosen for this CPU.
const filters::SKernel& KernelsOf(int nCode) { return filters::ActiveKernels().Of(*FindFilterByCode(nCode)); }

} // namespace

void ApplyFilter(CDib* pDst, int nFilter)
{
    if (const SFilterInfo* pFilter = FindFilterByCode(nFilter))
        pFilter->pfnFilter(pDst);
}

// KernelsOf dereferences the row it finds unchecked, so the code named here must keep its row in
// kFilterTable.
BOOL GrayScale(CDib* pDst) { return filters::RunKernels(pDst, KernelsOf(FILTER_GRAYSCALE)); }

BOOL Invert(CDib* pDst) { return filters::RunKernels(pDst, KernelsOf(FILTER_INVERT)); }

BOOL Dilation(CDib* pDst) { return filters::RunKernels(pDst, KernelsOf(FILTER_DILATION)); }

BOOL Erosion(CDib* pDst) { return filters::RunKernels(pDst, KernelsOf(FILTER_EROSION)); }

BOOL Median(CDib* pDst)
{
    MENDO_ASSERT("filters", pDst->GetBitCount()==24);
    return filters::RunKernels(pDst, KernelsOf(FILTER_MEDIAN));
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
        // Pass i leaves the i + 1 largest bytes sorted at the end, so j stops at 7 - i; in pass 0
        // the last pair is 7 and 8.
        for (int j = 0; j < kCount - 1 - i; ++j) {
            if (pArray[j] > pArray[j + 1]) {
                const BYTE t = pArray[j];
                pArray[j] = pArray[j + 1];
                pArray[j + 1] = t;
            }
        }
    }
}
