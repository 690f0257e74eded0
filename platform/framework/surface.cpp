#include "platform/framework/surface.h"

#include <QPaintEvent>
#include <QPainter>
#include <QScreen>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>

#include "platform/framework/runtime.h"
#include "platform/framework/window.h"
#include "platform/framework/wnd.h"

namespace framework {

namespace {
QRgb ToQRgb(COLORREF c) { return qRgb(GetRValue(c), GetGValue(c), GetBValue(c)); }
// Brushes named by a system colour index plus one are below this value.
constexpr std::uintptr_t kSysColorBrushLimit = 64;
std::int64_t Area(const QRect& rc) { return std::int64_t(rc.width()) * rc.height(); }

std::int64_t Area(const QRegion& rgn)
{
    std::int64_t n = 0;
    for (const QRect& rc : rgn)
        n += Area(rc);
    return n;
}
} // namespace

Surface::Surface(QWidget* pWidget) : m_pWidget(pWidget), m_image(0, 0, QImage::Format_RGB32) {}

QImage& Surface::Image()
{
    if (!m_unerased.isEmpty()) {
        const QRegion unerased = m_unerased;
        Erase(unerased);
    }
    return m_image;
}

qreal Surface::DevicePixelRatio() const { return framework::DevicePixelRatio(m_pWidget); }

void Surface::Invalidate(const QRegion& rgn, bool bErase)
{
    const QRegion clipped = rgn.intersected(m_image.rect());
    if (clipped.isEmpty())
        return;
    m_invalid += clipped;
    m_bErase = m_bErase || bErase;
    // The paint that follows shows what it draws; a Qt update now would copy the old picture
    // to the screen, and with it every part of the window the paint leaves as it was.
    if (m_hWnd)
        Runtime::Get().NeedsPaint(m_hWnd);
    else
        m_pWidget->update(ToLogical(clipped, DevicePixelRatio()));
}

void Surface::Validate(const QRegion& rgn)
{
    m_invalid -= rgn;
    if (m_invalid.isEmpty()) {
        m_bErase = false;
        if (m_hWnd)
            Runtime::Get().PaintDone(m_hWnd);
    }
}

QRegion Surface::BeginPaint(bool* pbErased)
{
    QRegion rgn = m_invalid;
    const bool bErase = m_bErase;
    if (bErase)
        Erase(rgn);
    Validate(rgn);
    if (pbErased)
        *pbErased = bErase;
    return rgn;
}

void Surface::Erase(const QRegion& rgn)
{
    m_unerased -= rgn;
    COLORREF color;
    if (!BrushColor(m_hbrBackground, &color) || m_image.isNull())
        return;
    const QRgb rgb = ToQRgb(color);
    const QRegion erased = rgn.intersected(m_image.rect());
    for (const QRect& rc : erased) {
        for (int y = rc.top(); y <= rc.bottom(); ++y) {
            auto* pRow = reinterpret_cast<QRgb*>(m_image.scanLine(y));
            std::fill(pRow + rc.left(), pRow + rc.right() + 1, rgb);
        }
    }
    Changed(erased);
}

void Surface::Changed(const QRegion& rgn) { m_unshown += rgn.intersected(m_image.rect()); }

void Surface::Show(const QRegion& rgn)
{
    QRegion due = rgn.intersected(m_unshown);
    if (due.isEmpty() || !m_pWidget->isVisible())
        return;
    // Qt copies a rectangle row by row, a region of many bands piece by piece: a region that
    // fills most of its bounding rectangle goes as that rectangle. Showing the pixels between
    // the pieces too does no harm.
    const QRect rcBounds = due.boundingRect();
    if (Area(due) * 2 >= Area(rcBounds))
        due = rcBounds;
    m_pWidget->repaint(ToLogical(due, DevicePixelRatio()));
}

void Surface::Shown(const QRegion& rgnLogical)
{
    // Only device pixels wholly inside the logical region count as shown.
    const qreal dpr = DevicePixelRatio();
    QRegion device;
    for (const QRect& rc : rgnLogical) {
        const int l = int(std::ceil(rc.left() * dpr));
        const int t = int(std::ceil(rc.top() * dpr));
        const int r = int(std::floor((rc.left() + rc.width()) * dpr));
        const int b = int(std::floor((rc.top() + rc.height()) * dpr));
        if (r > l && b > t)
            device += QRect(l, t, r - l, b - t);
    }
    m_unshown -= device;
}

void Surface::Resize()
{
    const qreal dpr = DevicePixelRatio();
    const QSize size(int(std::lround(m_pWidget->width() * dpr)), int(std::lround(m_pWidget->height() * dpr)));
    if (size == m_image.size() && m_image.devicePixelRatio() == dpr)
        return;
    const QRect rcNew(QPoint(0, 0), size);
    const QRect keep = m_image.rect().intersected(rcNew);
    // The picture's rows stay where they are in a buffer with room for the screen, so a layout
    // that settles in a few steps (as a frame's does when it is first shown) takes no new memory
    // and copies nothing. A picture that has left the buffer (a copy of it was changed) or
    // outgrows it goes to a new one.
    const bool bInBuffer = m_pBuffer && m_image.constBits() == m_pBuffer.get();
    const std::size_t nStride = m_nBufferStride;
    if (!bInBuffer || std::size_t(size.width()) * 4 > nStride || std::size_t(size.height()) > m_nBufferRows) {
        const QSize screen = m_pWidget->screen() ? m_pWidget->screen()->size() * dpr : size;
        const std::size_t nNewStride = std::size_t(std::max(size.width(), screen.width())) * 4;
        const std::size_t nNewRows = std::size_t(std::max(size.height(), screen.height()));
        // Not filled: pages the picture never reaches cost nothing.
        auto pBuffer = std::make_unique_for_overwrite<uchar[]>(std::max<std::size_t>(nNewStride * nNewRows, 4));
        for (int y = 0; y < keep.height(); ++y)
            std::copy_n(m_image.constScanLine(y), std::size_t(keep.width()) * 4, pBuffer.get() + std::size_t(y) * nNewStride);
        m_image = QImage();
        m_pBuffer = std::move(pBuffer);
        m_nBufferStride = nNewStride;
        m_nBufferRows = nNewRows;
    }
    m_image = size.isEmpty() ? QImage(0, 0, QImage::Format_RGB32)
                             : QImage(m_pBuffer.get(), size.width(), size.height(), qsizetype(m_nBufferStride),
                                      QImage::Format_RGB32);
    m_image.setDevicePixelRatio(dpr);
    const QRegion uncovered = QRegion(m_image.rect()) - QRegion(keep);
    m_invalid &= m_image.rect();
    // Qt repaints a resized widget whole; until it has, none of the new picture counts as shown.
    m_unshown = m_image.rect();
    m_unerased = (m_unerased & m_image.rect()) + uncovered;
    Invalidate(uncovered, true);
}

bool BrushColor(HBRUSH hbr, COLORREF* pColor)
{
    const auto n = reinterpret_cast<std::uintptr_t>(hbr);
    if (n == 0)
        return false;
    if (n < kSysColorBrushLimit) {
        *pColor = GetSysColor(int(n) - 1);
        return true;
    }
    *pColor = *reinterpret_cast<const COLORREF*>(hbr);
    return true;
}

SurfaceWidget::SurfaceWidget(QWidget* pParent) : QWidget(pParent), m_surface(this)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
}

void SurfaceWidget::paintEvent(QPaintEvent* pEvent)
{
    QPainter painter(this);
    const QImage& image = m_surface.Image();
    const QRegion& rgn = pEvent->region();
    if (image.devicePixelRatio() == 1.0) {
        // Only the exposed rectangles, pixel for pixel, with nothing to clip.
        for (const QRect& rc : rgn)
            painter.drawImage(rc.topLeft(), image, rc);
    } else {
        painter.setClipRegion(rgn);
        painter.drawImage(QPoint(0, 0), image);
    }
    m_surface.Shown(rgn);
}

void SurfaceWidget::resizeEvent(QResizeEvent* pEvent)
{
    QWidget::resizeEvent(pEvent);
    m_surface.Resize();
    if (Window* pWindow = WindowOfWidget(this); pWindow && pWindow->widget() == this && pWindow->m_pWnd) {
        const QSize size = m_surface.Bounds().size();
        pWindow->m_pWnd->SendMessage(WM_SIZE, 0, MAKELPARAM(WORD(size.width()), WORD(size.height())));
    }
}

void SurfaceWidget::showEvent(QShowEvent* pEvent)
{
    QWidget::showEvent(pEvent);
    if (!pEvent->spontaneous())
        m_surface.Invalidate(m_surface.Bounds(), true);
}

} // namespace framework
