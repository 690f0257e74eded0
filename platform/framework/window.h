// The framework's side of a window: the Qt widget behind a CWnd, its handle, parent, id and
// styles, and the conversions between the program's device pixels and Qt's logical ones.
#pragma once

#include <QPointer>
#include <QRect>
#include <QRegion>
#include <QString>
#include <QWidget>

#include <string>
#include <vector>

#include "platform/framework/winuser.h"

class CWnd;

namespace framework {

class Surface;

class Window {
public:
    // Takes ownership of the widget.
    explicit Window(QWidget* pWidget);
    virtual ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    QWidget* widget() const { return m_pWidget.data(); }
    // Where child windows go: the widget itself, or a frame's client area.
    virtual QWidget* clientWidget() const { return widget(); }
    // The window's painting surface, if it paints through one.
    virtual Surface* surface() { return nullptr; }
    virtual void setText(const QString& str);
    virtual QString text() const;

    HWND m_hWnd = nullptr;
    HWND m_hParent = nullptr;
    // The child windows, in the order they were created.
    std::vector<HWND> m_children;
    CWnd* m_pWnd = nullptr;
    DWORD m_dwStyle = 0;
    DWORD m_dwExStyle = 0;
    int m_nID = 0;
    // Placed by a Qt layout (bars): creation leaves its geometry and visibility alone.
    bool m_bLaidOutByQt = false;

private:
    QPointer<QWidget> m_pWidget;
};

// The window of a handle, or nullptr.
Window* WindowOf(HWND hWnd);
// The window whose widget is pWidget or its nearest ancestor with a window.
Window* WindowOfWidget(const QWidget* pWidget);
void SetWindowOfWidget(QWidget* pWidget, Window* pWindow);

// Device pixels (what the program sees) and Qt's logical pixels.
qreal DevicePixelRatio(const QWidget* pWidget);
QRect ToDevice(const QRect& rc, qreal dpr);
QRect ToLogical(const QRect& rc, qreal dpr);
QRegion ToLogical(const QRegion& rgn, qreal dpr);
QRect ToQRect(const RECT& rc);
RECT ToRECT(const QRect& rc);

// Lets Qt apply pending layouts and geometry changes of the top-level widget now, so sizes
// are final when a call returns; no program message is dispatched meanwhile.
void ApplyLayoutNow(QWidget* pTopLevel);

QString FromLocal(const char* psz);
std::string ToLocal(const QString& str);
} // namespace framework
