// The drawing target behind a CDC: a window's surface and the region drawing is clipped to.
// It is also the GDI device the program's HDC points at, so SetDIBitsToDevice lands here.
#pragma once

#include <QImage>
#include <QRegion>

#include "platform/win32/gdi.h"

namespace framework {

class PaintDevice : public win32::GdiDevice {
public:
    // Draws into pImage (Format_RGB32), only inside rgnClip.
    PaintDevice(QImage* pImage, const QRegion& rgnClip);

    const QRegion& Clip() const { return m_clip; }

    void FillRect(const QRect& rc, COLORREF color);
    void SetPixel(int x, int y, COLORREF color);
    // CLR_INVALID outside the image.
    COLORREF GetPixel(int x, int y) const;

    int SetStretchMode(int nMode) override;
    int SetDIBits(int xDest, int yDest, DWORD w, DWORD h, int xSrc, int ySrc, UINT uStartScan, UINT cLines,
                  const void* pBits, const BITMAPINFO* pbmi, UINT uColorUse) override;

private:
    QImage* m_pImage;
    QRegion m_clip;
    int m_nStretchMode = BLACKONWHITE;
};

} // namespace framework
