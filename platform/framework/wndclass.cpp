/*
 * Keeps the process-wide tables of window classes and solid brushes, and translates handles into
 * Qt cursors, icons and pixmaps. AfxRegisterWndClass derives a class name from its arguments and
 * stores them under it; FindWndClass later gets them back by that name. Handles are casts: a
 * cursor is its resource number, an icon the address of its resource, a brush either a small
 * colour number or an address in the brush table.
 */
#include "platform/framework/wndclass.h"

#include <QImage>
#include <QPixmap>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <map>
#include <string>

#include "platform/framework/wnd.h"

namespace framework {
namespace {

std::map<std::string, WndClassInfo>& Classes()
{
    static std::map<std::string, WndClassInfo> s_classes;
    return s_classes;
}

// Solid brushes live as long as the process, like the window classes that name them.
std::deque<COLORREF>& Brushes()
{
    // A deque leaves its elements in place when push_back grows it, so an element's address can
    // serve as the brush handle.
    static std::deque<COLORREF> s_brushes;
    return s_brushes;
}

constexpr WORD kCursorArrow = 32512;
constexpr WORD kCursorIBeam = 32513;
constexpr WORD kCursorWait = 32514;
constexpr WORD kCursorCross = 32515;

} // namespace

const WndClassInfo* FindWndClass(LPCSTR lpszClassName)
{
    if (!lpszClassName)
        return nullptr;
    auto it = Classes().find(lpszClassName);
    return it == Classes().end() ? nullptr : &it->second;
}

Qt::CursorShape CursorShape(HCURSOR hCursor)
{
    switch (reinterpret_cast<std::uintptr_t>(hCursor)) {
    case kCursorIBeam:
        return Qt::IBeamCursor;
    case kCursorWait:
        return Qt::WaitCursor;
    case kCursorCross:
        return Qt::CrossCursor;
    case kCursorArrow:
    default:
        return Qt::ArrowCursor;
    }
}

HICON IconHandle(const IconResource* pIcon)
{
    return reinterpret_cast<HICON>(const_cast<IconResource*>(pIcon));
}

QIcon ToQIcon(HICON hIcon)
{
    const auto* pIcon = reinterpret_cast<const IconResource*>(hIcon);
    if (!pIcon || !pIcon->xpm)
        return QIcon();
    return CrispIcon(PixmapFromXpm(pIcon->xpm));
}

QPixmap PixmapFromXpm(XpmData xpm) { return xpm ? QPixmap::fromImage(QImage(xpm)) : QPixmap(); }

QPixmap CrispPixmap(const QPixmap& picture, qreal dpr)
{
    // The 0.01 absorbs rounding noise in the ratio: 2.005 stays at 2, while 1.25 goes up to 2.
    const int nScale = std::max(1, int(std::ceil(dpr - 0.01)));
    if (picture.isNull() || nScale == 1)
        return picture;
    QPixmap scaled = picture.scaled(picture.size() * nScale, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    // A 16x16 picture at scale 2 has 32x32 pixels but is still laid out as 16x16.
    scaled.setDevicePixelRatio(nScale);
    return scaled;
}

QIcon CrispIcon(const QPixmap& picture)
{
    QIcon icon;
    if (picture.isNull())
        return icon;
    for (int nScale = 1; nScale <= 3; ++nScale)
        icon.addPixmap(CrispPixmap(picture, nScale));
    return icon;
}

} // namespace framework

LPCSTR AfxRegisterWndClass(UINT nClassStyle, HCURSOR hCursor, HBRUSH hbrBackground, HICON hIcon)
{
    char szName[96];
    std::snprintf(szName, sizeof szName, "Afx:%x:%jx:%jx:%jx", nClassStyle,
                  std::uintmax_t(reinterpret_cast<std::uintptr_t>(hCursor)),
                  std::uintmax_t(reinterpret_cast<std::uintptr_t>(hbrBackground)),
                  std::uintmax_t(reinterpret_cast<std::uintptr_t>(hIcon)));
    // A repeated registration finds its entry and leaves it untouched. The name returned is the
    // map's own key, since szName ends with this call.
    auto [it, bInserted] = framework::Classes().try_emplace(szName);
    if (bInserted)
        it->second = framework::WndClassInfo{nClassStyle, hCursor, hbrBackground, hIcon};
    return it->first.c_str();
}

// Adding one keeps colour index 0 from becoming a null brush; index 15 gives handle 16.
HBRUSH GetSysColorBrush(int nIndex) { return reinterpret_cast<HBRUSH>(std::uintptr_t(nIndex + 1)); }

HBRUSH CreateSolidBrush(COLORREF color)
{
    framework::Brushes().push_back(color);
    return reinterpret_cast<HBRUSH>(&framework::Brushes().back());
}

HCURSOR LoadCursor(HINSTANCE, LPCSTR lpCursorName)
{
    return IS_INTRESOURCE(lpCursorName) ? reinterpret_cast<HCURSOR>(const_cast<char*>(lpCursorName)) : nullptr;
}
