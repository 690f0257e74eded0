// The frame filters: the filter codes, the dispatch on a code, and the five in-place filters.
//
// Every filter takes a 24-bit image (3 bytes per pixel: blue, green, red) and works per colour
// channel. The row padding is never touched. The 3x3 filters compute every output from the image
// as it was when the call began and leave the first and last row and column as they were; an
// image narrower or lower than 3 pixels comes back unchanged.
#pragma once

#include "image/dib.h"
#include "platform/win32/windef.h"

// Filter codes, as held in g_nFilter.
inline constexpr int FILTER_NONE = 0;
inline constexpr int FILTER_GRAYSCALE = 1;
inline constexpr int FILTER_INVERT = 2;
inline constexpr int FILTER_DILATION = 3;
inline constexpr int FILTER_EROSION = 4;
inline constexpr int FILTER_MEDIAN = 5;

// Runs the filter whose row in the filter table (filtertable.h) has the code nFilter on *pDst;
// FILTER_NONE and any code without a row change nothing.
void ApplyFilter(CDib* pDst, int nFilter);

// Point filters. TRUE; FALSE only for an image that is not 24-bit, which stays unchanged.
// Gray is v = (19 * blue + 183 * green + 54 * red + 128) / 256 in all three bytes.
BOOL GrayScale(CDib* pDst);
// Each byte b becomes 255 - b.
BOOL Invert(CDib* pDst);

// 3x3 filters: the largest, smallest and middle of the nine values of each channel's window.
// TRUE when done; FALSE, with the image unchanged, when the memory they work in cannot be had
// (or the image is not 24-bit).
BOOL Dilation(CDib* pDst);
BOOL Erosion(CDib* pDst);
BOOL Median(CDib* pDst);

// The plain helpers the window filters are defined by.
// Raises *pValue to v when v is larger.
void UpdateMax(BYTE* pValue, BYTE v);
// Lowers *pValue to v when v is smaller.
void UpdateMin(BYTE* pValue, BYTE v);
// Sorts the nine bytes at pArray in ascending order.
void SortNine(BYTE* pArray);
