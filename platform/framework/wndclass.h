// Window classes, cursors, icons and brushes: the handles of winuser.h in Qt's terms.
#pragma once

#include <QCursor>
#include <QIcon>

#include "platform/win32/winres.h"
#include "platform/win32/winuser.h"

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

} // namespace framework
