// With two device pixels per logical pixel, the program still paints one image pixel onto one
// device pixel: its coordinates and surfaces are device pixels.
#include <QImage>
#include <QPixmap>
#include <QWidget>

#include <cstring>

#include "platform/framework/window.h"
#include "tests/framework/testapp.h"


TEST_F(FrameworkTest, ImagePixelIsOneDevicePixelOnAHighDensityScreen)
{
    framework::Window* pWindow = m_pView->GetFrameworkWindow();
    ASSERT_NE(pWindow, nullptr);
    QWidget* pWidget = pWindow->widget();
    ASSERT_NE(pWidget, nullptr);
    ASSERT_EQ(pWidget->devicePixelRatioF(), 2.0) << "run with QT_SCALE_FACTOR=2";
    CRect rcClient;
    m_pView->GetClientRect(&rcClient);
    EXPECT_EQ(rcClient.Width(), 2 * pWidget->width());
    EXPECT_EQ(rcClient.Height(), 2 * pWidget->height());

    // A 2 x 2 checkerboard drawn at (5, 3): four device pixels, not sixteen.
    BYTE dib[sizeof(BITMAPINFOHEADER) + 16] = {};
    BITMAPINFOHEADER bih{};
    bih.biSize = sizeof bih;
    bih.biWidth = 2;
    bih.biHeight = 2;
    bih.biPlanes = 1;
    bih.biBitCount = 24;
    std::memcpy(dib, &bih, sizeof bih);
    BYTE* pBits = dib + sizeof bih;
    pBits[2] = 0xFF;      // bottom-left red
    pBits[8 + 3] = 0xFF;  // top-right blue
    g_state.fnPaint = [&](CPaintDC& dc) {
        SetDIBitsToDevice(dc.GetSafeHdc(), 5, 3, 2, 2, 0, 0, 0, 2, pBits, reinterpret_cast<BITMAPINFO*>(dib),
                          DIB_RGB_COLORS);
    };
    m_pView->Invalidate(TRUE);
    m_pView->OnPaint();
    // The surface, and what the widget puts on the screen from it (the offscreen platform's own
    // screen copy is kept at logical size, so the widget is rendered at full density instead).
    const framework::test::Screenshot surface = framework::test::GrabSurface(*m_pView);
    const QImage rendered = pWidget->grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(surface.Width(), rcClient.Width());
    ASSERT_EQ(rendered.width(), rcClient.Width());
    const auto Screen = [&](int x, int y) {
        const QRgb rgb = rendered.pixel(x, y);
        return RGB(BYTE(qRed(rgb)), BYTE(qGreen(rgb)), BYTE(qBlue(rgb)));
    };
    struct Expected {
        int x, y;
        COLORREF color;
    };
    const Expected cases[] = {{5, 4, RGB(255, 0, 0)}, {6, 3, RGB(0, 0, 255)}, {5, 3, RGB(0, 0, 0)},
                              {7, 3, GetSysColor(COLOR_BTNSHADOW)}, {5, 5, GetSysColor(COLOR_BTNSHADOW)}};
    for (const Expected& e : cases) {
        EXPECT_EQ(surface.Pixel(e.x, e.y), e.color) << "surface at (" << e.x << ", " << e.y << ")";
        EXPECT_EQ(Screen(e.x, e.y), e.color) << "screen at (" << e.x << ", " << e.y << ")";
    }
    EXPECT_EQ(GetSystemMetrics(SM_CYHSCROLL), 28);
}
