// The drawing target behind a CDC: a window's surface and the region drawing is clipped to.
// It is also the GDI device the program's HDC points at, so SetDIBitsToDevice lands here.
#pragma once

#include <QImage>
#include <QRect>
#include <QRegion>

#include <vector>

#include "platform/win32/gdi.h"

namespace framework {

class PaintDevice : public win32::GdiDevice {
public:
    // Draws into pImage (Format_RGB32), only inside rgnClip.
    PaintDevice(QImage* pImage, const QRegion& rgnClip);

    const QRegion& Clip() const { return m_clip; }
    // What the drawing so far may have changed: inside the clip, possibly a little more than
    // was drawn, never less.
    QRegion Changed() const;

    void FillRect(const QRect& rc, COLORREF color);

    int SetStretchMode(int nMode) override;
    int SetDIBits(int xDest, int yDest, DWORD w, DWORD h, int xSrc, int ySrc, UINT uStartScan, UINT cLines,
                  const void* pBits, const BITMAPINFO* pbmi, UINT uColorUse) override;

private:
    void Touch(const QRect& rc);

    QImage* m_pImage;
    QRegion m_clip;
    // Kept as a list, merged into one rectangle when it grows long: a region built up a
    // rectangle at a time costs quadratic time.
    std::vector<QRect> m_changed;
    int m_nStretchMode = BLACKONWHITE;
};

} // namespace framework
