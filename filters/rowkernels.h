// Row kernels of the filters, one table per instruction set, and the drivers that run them over
// an image.
//
// Bytes are handled as one row of 3-byte pixels: the same channel of the left and right
// neighbour lies 3 bytes before and after, so the 3x3 filters treat a row of n bytes as n
// independent channels with neighbours at -3 and +3, and compute bytes [3, n - 3).
//
// A 3x3 filter first summarises each row's horizontal triples (left, own, right value of each
// byte) into planes: their extreme for dilation and erosion, the triple sorted for the median.
// A window is then the triples of three rows, so each summary serves the three output rows it
// touches. Output row y is written straight into the image while the summary of row y + 1 is
// made from the still untouched row below, and the summaries of rows y - 1 and y were made
// before those rows were written: no output ever feeds another, and nothing but a small ring of
// summaries is kept. The median makes two output rows per pass, y and y + 1, from the summaries
// of rows y - 1 and y and those of rows y + 1 and y + 2 made in the same pass, and fetches the
// rows a few passes on meanwhile, so that on a frame out of the cache the loads from memory run
// beside the arithmetic.
#pragma once

#include <array>
#include <cstddef>
#include <span>

#include "filters/filtertable.h"
#include "image/dib.h"
#include "platform/win32/windef.h"

namespace filters {

// Most planes in one row's summary (the sorted triple: low, middle, high).
inline constexpr int kMaxPlanes = 3;

// Summarises row pSrc into the planes ppPlanes.
using PfnSummarise = void (*)(const BYTE* pSrc, BYTE* const* ppPlanes, std::size_t nBytes);
// Summarises row pSrc (the row below the output row) into ppNew and writes into pOut the outputs
// from the summaries of the row above (ppPrev), of the output row (ppCur) and the new one.
using PfnWindowRow = void (*)(const BYTE* pSrc, BYTE* const* ppNew, const BYTE* const* ppPrev,
                              const BYTE* const* ppCur, BYTE* pOut, std::size_t nBytes);

// Two output rows in one pass, y and y + 1, which share the summaries of rows y and y + 1.
// Row y + 1 is read (for its summary) and written (with its outputs) in the same pass.
struct SPairRows {
    BYTE* pRow1;                // row y + 1
    const BYTE* pRow2;          // row y + 2
    BYTE* const* ppNew1;        // the summary of row y + 1, made here
    BYTE* const* ppNew2;        // the summary of row y + 2, made here
    const BYTE* const* ppPrev;  // the summary of row y - 1
    const BYTE* const* ppCur;   // the summary of row y
    BYTE* pOut0;                // row y
    // Rows further on, fetched into the cache while this pass computes: memory that only the
    // hardware's prefetcher brings in arrives too late for a pass that also stores as much.
    const BYTE* pAhead1;
    const BYTE* pAhead2;
};
using PfnWindowPair = void (*)(const SPairRows& rows, std::size_t nBytes);

struct SWindowKernel {
    PfnSummarise pfnSummarise;
    PfnWindowRow pfnRow;
    // Null when the filter runs one row per pass.
    PfnWindowPair pfnPair;
    int nPlanes;
};

// One filter's kernels in one instruction set: a point kernel over the bytes or the pixels of
// each row, or a 3x3 window kernel.
struct SKernel {
    enum class Kind { kBytes, kPixels, kWindow };
    Kind kind;
    void (*pfnPoint)(BYTE* p, std::size_t n);  // kBytes, kPixels
    SWindowKernel window;                       // kWindow
};

// One instruction set's kernels: those of every row of the filter table, in its order. Each
// instruction set's source makes it from the rows (rowkernels_impl.h), so a filter's kernels are
// reached from its row alone.
struct SKernels {
    const char* pszName;
    std::array<SKernel, std::size(kFilterTable)> rows;
    const SKernel& Of(const SFilterInfo& filter) const { return rows[RowIndex(filter)]; }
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

// Runs one filter's kernels on *pDst as the public filters do: an image without pixels (a window
// filter: without an interior) is left as it is (TRUE); one that is not 24-bit is left unchanged
// (FALSE); a window filter gives FALSE, with the image unchanged, when its summaries cannot be
// had.
BOOL RunKernels(CDib* pDst, const SKernel& kernel);

} // namespace filters
