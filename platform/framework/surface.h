// A window's painting surface: an image of its client area in device pixels, and the region
// that needs painting.
//
// The program paints into the image (through CPaintDC) and the surface shows it: the Qt paint
// event only copies the image to the screen, so what is on the screen is always what the program
// drew. A resize keeps the old picture and invalidates only the newly visible part.
//
// The surface knows which part of the picture the screen does not show yet, so a paint puts on
// the screen only what it changed: playing a small video in a large window copies the frames,
// not the window.
#pragma once

#include <QImage>
#include <QRegion>
#include <QWidget>

#include <cstddef>
#include <memory>

#include "platform/framework/window.h"
#include "platform/framework/winuser.h"

namespace framework {

class Surface {
public:
    explicit Surface(QWidget* pWidget);

    void SetHandle(HWND hWnd) { m_hWnd = hWnd; }
    void SetBackground(HBRUSH hbrBackground) { m_hbrBackground = hbrBackground; }

    // The picture, with what a resize uncovered filled with the background by now.
    QImage& Image();
    QRect Bounds() const { return m_image.rect(); }
    const QRegion& Invalid() const { return m_invalid; }

    // Adds to the region that needs painting (clipped to the surface); the paint comes as
    // WM_PAINT when the queue is next empty.
    void Invalidate(const QRegion& rgn, bool bErase);
    void Validate(const QRegion& rgn);
    // Takes the region to paint: erased first if that was asked, and no longer invalid.
    QRegion BeginPaint(bool* pbErased);
    // Fills the region with the window class's background.
    void Erase(const QRegion& rgn);
    // Drawing changed the region of the picture; the screen still shows what was there.
    void Changed(const QRegion& rgn);
    // Puts the region on the screen now. Only what changed since it was last shown is copied:
    // the rest is on the screen already.
    void Show(const QRegion& rgn);
    // The screen shows this region (logical pixels) of the picture again.
    void Shown(const QRegion& rgnLogical);
    // The widget changed size: keep the picture, invalidate (and erase) what became visible.
    void Resize();

    qreal DevicePixelRatio() const;

private:
    QWidget* m_pWidget;
    HWND m_hWnd = nullptr;
    HBRUSH m_hbrBackground = nullptr;
    // The picture's pixels, in m_pBuffer's rows of m_nBufferStride bytes while it fits there.
    std::unique_ptr<uchar[]> m_pBuffer;
    std::size_t m_nBufferStride = 0;
    std::size_t m_nBufferRows = 0;
    QImage m_image;
    QRegion m_invalid;
    bool m_bErase = false;
    // Device pixels that may differ between the picture and the screen.
    QRegion m_unshown;
    // What resizes uncovered and nobody has filled yet: filled when the picture is next drawn
    // on, read or shown, so that laying out a window before it is first shown fills nothing.
    QRegion m_unerased;
};

// The colour a window class background brush paints, or false when the class has none.
bool BrushColor(HBRUSH hbr, COLORREF* pColor);

// A plain widget that shows a surface: the program's own windows (views and CWnd::Create).
class SurfaceWidget : public QWidget {
public:
    explicit SurfaceWidget(QWidget* pParent);
    Surface& GetSurface() { return m_surface; }

protected:
    void paintEvent(QPaintEvent* pEvent) override;
    void resizeEvent(QResizeEvent* pEvent) override;
    void showEvent(QShowEvent* pEvent) override;

private:
    Surface m_surface;
};

// The window of a SurfaceWidget.
class SurfaceWindow : public Window {
public:
    explicit SurfaceWindow(SurfaceWidget* pWidget) : Window(pWidget), m_pSurfaceWidget(pWidget) {}
    Surface* surface() override { return widget() ? &m_pSurfaceWidget->GetSurface() : nullptr; }

private:
    SurfaceWidget* m_pSurfaceWidget;
};

} // namespace framework
