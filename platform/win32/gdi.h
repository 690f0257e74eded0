// The two GDI calls that paint a device-independent bitmap.
//
// A device context is a drawing target behind an abstract interface, so code without a display
// (and the tests) links the calls without the windowing framework; the framework's paint context
// supplies the implementation that draws into a window's surface.
#pragma once

#include "platform/win32/windef.h"

inline constexpr int BLACKONWHITE = 1;
inline constexpr int COLORONCOLOR = 3;
inline constexpr int HALFTONE = 4;
inline constexpr UINT DIB_RGB_COLORS = 0;

namespace win32 {
// What a device context must do to receive the program's painting.
class GdiDevice {
public:
    virtual ~GdiDevice() = default;
    // Returns the previous mode, 0 on failure.
    virtual int SetStretchMode(int nMode) = 0;
    // Copies nLines scan lines of a DIB, starting at scan line uStartScan of the source, to the
    // rectangle (xDest, yDest, w, h); returns the number of scan lines set, 0 on failure.
    virtual int SetDIBits(int xDest, int yDest, DWORD w, DWORD h, int xSrc, int ySrc, UINT uStartScan,
                          UINT cLines, const void* pBits, const BITMAPINFO* pbmi, UINT uColorUse) = 0;
};
} // namespace win32

using HDC = win32::GdiDevice*;

int SetStretchBltMode(HDC hdc, int nMode);
int SetDIBitsToDevice(HDC hdc, int xDest, int yDest, DWORD w, DWORD h, int xSrc, int ySrc, UINT uStartScan,
                      UINT cLines, const void* pBits, const BITMAPINFO* pbmi, UINT uColorUse);
