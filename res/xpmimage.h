// Decoding the XPM pictures of the resources into colour indexes, for code without Qt (tests,
// icon export). The framework hands the same text to Qt directly.
#pragma once

#include <vector>

#include "res/winres.h"

struct XpmColour {
    char ch;
    bool bTransparent;
    COLORREF rgb;  // 0 when transparent
};

struct XpmImage {
    int nWidth = 0;
    int nHeight = 0;
    std::vector<XpmColour> arrColours;
    std::vector<BYTE> arrPixels;  // an index into arrColours per pixel, rows from the top

    const XpmColour& At(int x, int y) const { return arrColours[arrPixels[std::size_t(y) * std::size_t(nWidth) + std::size_t(x)]]; }
};

// Reads the one-character-per-pixel XPM form with "c #RRGGBB" and "c None" colours. Returns
// false, leaving image empty, when the text is not in that form. The header's counts must match
// the array: XPM text carries no end marker.
bool DecodeXpm(XpmData xpm, XpmImage& image);
