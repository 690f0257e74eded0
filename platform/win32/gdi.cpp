/*
 * Forwards the two painting calls to the device behind the HDC, and returns 0 without reaching it
 * for null pointers or a stretch mode outside 1 to 4.
 */
#include "platform/win32/gdi.h"

int SetStretchBltMode(HDC hdc, int nMode)
{
    if (!hdc || nMode < BLACKONWHITE || nMode > HALFTONE)
        return 0;
    return hdc->SetStretchMode(nMode);
}

int SetDIBitsToDevice(HDC hdc, int xDest, int yDest, DWORD w, DWORD h, int xSrc, int ySrc, UINT uStartScan,
                      UINT cLines, const void* pBits, const BITMAPINFO* pbmi, UINT uColorUse)
{
    if (!hdc || !pBits || !pbmi)
        return 0;
    return hdc->SetDIBits(xDest, yDest, w, h, xSrc, ySrc, uStartScan, cLines, pBits, pbmi, uColorUse);
}
