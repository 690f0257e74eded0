// Row kernels of the filters, one table per instruction set, and the drivers that run them over
// an image.
//
// Bytes are handled as one row of 3-byte pixels: the same channel of the left and right
// neighbour lies 3 bytes before and after, so the 3x3 filters treat a row of n bytes as n
// independent channels with neighbours at -3 and +3.
//
// A 3x3 filter runs in two passes per row. The column pass reads the original rows above, at and
// below (prev, cur, next) over all n bytes and writes, per byte, what the window needs of that
// column (the largest, the smallest, or the column sorted), plus an untouched copy of cur. The
// row pass then combines three neighbouring columns into the outputs at bytes [3, n - 3) and
// writes them straight into the image's row. The copy of cur stands in for that row when the
// next row is filtered, so no output ever feeds another and no copy of the whole image is made.
#pragma once

#include <cstddef>
#include <span>

#include "image/dib.h"
#include "platform/win32/windef.h"

namespace filters {

// Most column buffers a window kernel uses (the sorted column: low, middle, high).
inline constexpr int kMaxColumnBuffers = 3;

using PfnColumns = void (*)(const BYTE* const* ppRows, BYTE* const* ppCols, BYTE* pSave, std::size_t nBytes);
using PfnWindowRow = void (*)(const BYTE* const* ppCols, BYTE* pOut, std::size_t nBytes);

struct SWindowKernel {
    PfnColumns pfnColumns;
    PfnWindowRow pfnRow;
    int nColumnBuffers;
};

struct SKernels {
    const char* pszName;
    void (*pfnInvert)(BYTE* p, std::size_t nBytes);
    void (*pfnGray)(BYTE* p, std::size_t nPixels);
    SWindowKernel dilation;
    SWindowKernel erosion;
    SWindowKernel median;
};

// The kernels for this CPU, chosen once.
const SKernels& ActiveKernels();
// Every table this CPU can run, the plain scalar one first.
std::span<const SKernels* const> AvailableKernels();

// The tables, for the chooser.
const SKernels& ScalarKernels();
#if MENDO_FILTERS_X86
const SKernels& Sse2Kernels();
const SKernels& Avx2Kernels();
#endif

// Drivers: run a kernel over every row of a 24-bit image, borders and padding kept.
void RunInvert(CDib* pDst, const SKernels& kernels);
void RunGray(CDib* pDst, const SKernels& kernels);
// FALSE, with the image unchanged, when the row buffers cannot be had.
BOOL RunWindow(CDib* pDst, const SWindowKernel& kernel);

} // namespace filters
