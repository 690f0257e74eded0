/*
 * Fills rectangles and outlines through a PaintDevice that the context owns, and ties a paint
 * context to the surface of its window. A CDC without a device accepts drawing calls and does
 * nothing. CPaintDC takes the region to paint from the surface and attaches a device made for it;
 * its destructor reports what was changed to the surface and then shows the region.
 */
#include "platform/framework/dc.h"

#include "platform/framework/paintdevice.h"
#include "platform/framework/surface.h"
#include "platform/framework/window.h"
#include "platform/framework/wnd.h"

namespace {
// Gives null for a null window, one without a framework window, or one without a surface.
framework::Surface* SurfaceOf(CWnd* pWnd)
{
    framework::Window* pWindow = pWnd ? pWnd->GetFrameworkWindow() : nullptr;
    return pWindow ? pWindow->surface() : nullptr;
}
} // namespace

CDC::CDC() = default;

// Defined here because the header only declares PaintDevice, and deleting it needs the whole type.
CDC::~CDC() = default;

// Takes ownership. m_hDC is a plain copy of the pointer, read from the member because pDevice is
// empty after the move.
void CDC::Attach(std::unique_ptr<framework::PaintDevice> pDevice)
{
    m_pDevice = std::move(pDevice);
    m_hDC = m_pDevice.get();
}

HDC CDC::GetSafeHdc() const { return m_pDevice.get(); }

void CDC::Draw3dRect(int x, int y, int cx, int cy, COLORREF clrTopLeft, COLORREF clrBottomRight)
{
    if (!m_pDevice || cx <= 0 || cy <= 0)
        return;
    // Top and left stop one short of the far corners, which the right and bottom sides own.
    m_pDevice->FillRect(QRect(x, y, cx - 1, 1), clrTopLeft);
    // For 10 by 5 pixels at the origin the top covers columns 0 to 8, the left rows 0 to 3, the
    // right column 9 and the bottom row 4. At a width or height of one the sides overlap, and
    // clrBottomRight wins because it is drawn last.
    m_pDevice->FillRect(QRect(x, y, 1, cy - 1), clrTopLeft);
    m_pDevice->FillRect(QRect(x + cx - 1, y, 1, cy), clrBottomRight);
    m_pDevice->FillRect(QRect(x, y + cy - 1, cx, 1), clrBottomRight);
}

// The right and bottom of the rectangle are exclusive, so plain differences give the size; an
// inverted rectangle comes out negative and draws nothing.
void CDC::Draw3dRect(LPCRECT lpRect, COLORREF clrTopLeft, COLORREF clrBottomRight)
{
    if (lpRect)
        Draw3dRect(lpRect->left, lpRect->top, lpRect->right - lpRect->left, lpRect->bottom - lpRect->top, clrTopLeft,
                   clrBottomRight);
}

void CDC::FillSolidRect(int x, int y, int cx, int cy, COLORREF clr)
{
    if (m_pDevice && cx > 0 && cy > 0)
        m_pDevice->FillRect(QRect(x, y, cx, cy), clr);
}

void CDC::FillSolidRect(LPCRECT lpRect, COLORREF clr)
{
    if (lpRect)
        FillSolidRect(lpRect->left, lpRect->top, lpRect->right - lpRect->left, lpRect->bottom - lpRect->top, clr);
}

int CDC::SetStretchBltMode(int nStretchMode) { return m_pDevice ? m_pDevice->SetStretchMode(nStretchMode) : 0; }

CPaintDC::CPaintDC(CWnd* pWnd) : m_hWnd(pWnd ? pWnd->GetSafeHwnd() : nullptr)
{
    framework::Surface* pSurface = SurfaceOf(pWnd);
    // Without a surface m_ps stays zeroed and no device is attached, so the destructor shows
    // nothing either.
    if (!pSurface)
        return;
    bool bErased = false;
    const QRegion rgn = pSurface->BeginPaint(&bErased);
    Attach(std::make_unique<framework::PaintDevice>(&pSurface->Image(), rgn));
    m_ps.hdc = GetSafeHdc();
    m_ps.fErase = bErased ? TRUE : FALSE;
    m_ps.rcPaint = framework::ToRECT(rgn.boundingRect());
}

// The surface is looked up again through the handle instead of being kept from the constructor.
CPaintDC::~CPaintDC()
{
    // Shown at once: the caller relies on the picture being on the screen when it goes on.
    if (framework::Surface* pSurface = SurfaceOf(CWnd::FromHandle(m_hWnd)); pSurface && Device()) {
        pSurface->Changed(Device()->Changed());
        pSurface->Show(Device()->Clip());
    }
}

