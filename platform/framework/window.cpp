/*
 * Ties each Qt widget to its framework window through a dynamic property, so focus or an event on
 * an inner widget can be traced up the parent chain to the window that owns it. The same code
 * converts rectangles between the program's device pixels and Qt's logical ones. A Window sets the
 * link when it takes its widget and clears it before it deletes the widget.
 */
#include "platform/framework/window.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLayout>
#include <QVariant>

#include <cmath>

#include "platform/framework/runtime.h"
#include "platform/framework/wnd.h"

namespace framework {
namespace {
// The property that leads from a widget to its window.
constexpr const char* kWindowProperty = "mendoWindow";
} // namespace

Window::Window(QWidget* pWidget) : m_pWidget(pWidget) { SetWindowOfWidget(pWidget, this); }

Window::~Window()
{
    // The pointer is a QPointer, so it is already null when a Qt parent has deleted the widget
    // first, and nothing is deleted twice. The link goes before the widget does, so a lookup made
    // during the deletion cannot reach this half-destroyed object.
    if (m_pWidget) {
        SetWindowOfWidget(m_pWidget, nullptr);
        delete m_pWidget.data();
    }
}

void Window::setText(const QString& str)
{
    if (m_pWidget)
        m_pWidget->setWindowTitle(str);
}

QString Window::text() const { return m_pWidget ? m_pWidget->windowTitle() : QString(); }

Window* WindowOf(HWND hWnd)
{
    CWnd* pWnd = Runtime::Get().Lookup(hWnd);
    return pWnd ? pWnd->GetFrameworkWindow() : nullptr;
}

Window* WindowOfWidget(const QWidget* pWidget)
{
    for (const QWidget* p = pWidget; p; p = p->parentWidget()) {
        const QVariant v = p->property(kWindowProperty);
        if (v.isValid()) {
            if (auto* pWindow = static_cast<Window*>(v.value<void*>()))
                return pWindow;
        }
    }
    return nullptr;
}

void SetWindowOfWidget(QWidget* pWidget, Window* pWindow)
{
    // An invalid QVariant removes the dynamic property, so WindowOfWidget passes over the widget
    // and goes on to its parent.
    if (pWidget)
        pWidget->setProperty(kWindowProperty, pWindow ? QVariant::fromValue(static_cast<void*>(pWindow)) : QVariant());
}

qreal DevicePixelRatio(const QWidget* pWidget) { return pWidget ? pWidget->devicePixelRatioF() : 1.0; }

QRect ToDevice(const QRect& rc, qreal dpr)
{
    if (dpr == 1.0)
        return rc;
    // Edges are rounded, not sizes, so neighbours still meet: at 1.5, logical 0..1 and 1..2 become
    // device 0..2 and 2..3. The far edge is left plus width because QRect::right() is one less.
    const int l = int(std::lround(rc.left() * dpr));
    const int t = int(std::lround(rc.top() * dpr));
    const int r = int(std::lround((rc.left() + rc.width()) * dpr));
    const int b = int(std::lround((rc.top() + rc.height()) * dpr));
    return QRect(l, t, r - l, b - t);
}

QRect ToLogical(const QRect& rc, qreal dpr)
{
    if (dpr == 1.0)
        return rc;
    // Outward, so every device pixel of rc is covered.
    const int l = int(std::floor(rc.left() / dpr));
    const int t = int(std::floor(rc.top() / dpr));
    const int r = int(std::ceil((rc.left() + rc.width()) / dpr));
    const int b = int(std::ceil((rc.top() + rc.height()) / dpr));
    return QRect(l, t, r - l, b - t);
}

QRegion ToLogical(const QRegion& rgn, qreal dpr)
{
    if (dpr == 1.0)
        return rgn;
    QRegion result;
    for (const QRect& rc : rgn)
        result += ToLogical(rc, dpr);
    return result;
}

QRect ToQRect(const RECT& rc) { return QRect(rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top); }

RECT ToRECT(const QRect& rc) { return RECT{rc.left(), rc.top(), rc.left() + rc.width(), rc.top() + rc.height()}; }

void ApplyLayoutNow(QWidget* pTopLevel)
{
    // A null receiver delivers the pending layout requests of all objects, and only that type of
    // event.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    if (pTopLevel && pTopLevel->layout())
        pTopLevel->layout()->activate();
    Runtime::Get().ProcessLayoutEvents();
}

QString FromLocal(const char* psz) { return psz ? QString::fromLocal8Bit(psz) : QString(); }

std::string ToLocal(const QString& str) { return str.toLocal8Bit().toStdString(); }

} // namespace framework
