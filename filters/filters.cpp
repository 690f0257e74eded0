#include "filters/filters.h"

#include "filters/filtertable.h"
#include "filters/rowkernels.h"
#include "platform/win32/debug.h"

namespace {

const SFilterInfo& RowOf(int nCode) { return *FindFilterByCode(nCode); }

} // namespace

void ApplyFilter(CDib* pDst, int nFilter)
{
    if (const SFilterInfo* pFilter = FindFilterByCode(nFilter))
        pFilter->pfnFilter(pDst);
}

// Each filter: its row's kernels, in the table chosen for this CPU.
BOOL GrayScale(CDib* pDst) { return filters::RunKernels(pDst, RowOf(FILTER_GRAYSCALE).kernels, filters::ActiveKernels()); }

BOOL Invert(CDib* pDst) { return filters::RunKernels(pDst, RowOf(FILTER_INVERT).kernels, filters::ActiveKernels()); }

BOOL Dilation(CDib* pDst) { return filters::RunKernels(pDst, RowOf(FILTER_DILATION).kernels, filters::ActiveKernels()); }

BOOL Erosion(CDib* pDst) { return filters::RunKernels(pDst, RowOf(FILTER_EROSION).kernels, filters::ActiveKernels()); }

BOOL Median(CDib* pDst)
{
    MENDO_ASSERT("filters", pDst->GetBitCount()==24);
    return filters::RunKernels(pDst, RowOf(FILTER_MEDIAN).kernels, filters::ActiveKernels());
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
        for (int j = 0; j < kCount - 1 - i; ++j) {
            if (pArray[j] > pArray[j + 1]) {
                const BYTE t = pArray[j];
                pArray[j] = pArray[j + 1];
                pArray[j + 1] = t;
            }
        }
    }
}
