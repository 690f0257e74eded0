// Rows of a 24-bit DIB (blue, green, red) in the forms the lossless encoders take: four bytes a
// pixel with the fourth zero (BGR0, for FFV1), or the green, blue and red planes (GBRP, for Ut
// Video). The bytes are moved, never changed.
#pragma once

#include "platform/win32/windef.h"

namespace pixels {

void BgrRowToBgr0(const BYTE* pSrc, BYTE* pDst, int nWidth);
void BgrRowToPlanes(const BYTE* pSrc, BYTE* pGreen, BYTE* pBlue, BYTE* pRed, int nWidth);

} // namespace pixels
