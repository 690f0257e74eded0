// Window classes, cursors, icons and brushes: the handles of winuser.h in Qt's terms.
#pragma once

#include <QCursor>
#include <QIcon>

#include "platform/framework/winuser.h"
#include "res/winres.h"

namespace framework {

struct WndClassInfo {
    UINT nStyle = 0;
    HCURSOR hCursor = nullptr;
    HBRUSH hbrBackground = nullptr;
    HICON hIcon = nullptr;
};

// The class registered under the name, or nullptr.
const WndClassInfo* FindWndClass(LPCSTR lpszClassName);
// A standard cursor's shape (the arrow for nullptr and unknown cursors).
Qt::CursorShape CursorShape(HCURSOR hCursor);
// An icon handle is its resource; nullptr gives an empty icon.
HICON IconHandle(const IconResource* pIcon);
QIcon ToQIcon(HICON hIcon);
QPixmap PixmapFromXpm(XpmData xpm);
// The pictures are drawn pixel by pixel at one size. On a screen with more device pixels per
// logical pixel they are scaled by whole factors, each pixel repeated, never smoothed: an icon
// with its picture at 1x, 2x and 3x, and the picture for one device pixel ratio (rounded up).
QIcon CrispIcon(const QPixmap& picture);
QPixmap CrispPixmap(const QPixmap& picture, qreal dpr);

} // namespace framework
