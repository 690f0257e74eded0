// With two device pixels per logical pixel, the program still paints one image pixel onto one
// device pixel: its coordinates and surfaces are device pixels.
#include <QAction>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QToolBar>
#include <QWidget>

#include <cstring>

#include "platform/framework/window.h"
#include "res/winres.h"
#include "tests/framework/testapp.h"

namespace {

// TRUE when the image holds the picture scaled by nScale with every picture pixel a block of
// exactly its colour (transparent picture pixels may show anything).
bool HoldsPictureInBlocks(const QImage& image, const QImage& picture, int nScale)
{
    const int cx = picture.width() * nScale;
    const int cy = picture.height() * nScale;
    for (int oy = 0; oy + cy <= image.height(); ++oy) {
        for (int ox = 0; ox + cx <= image.width(); ++ox) {
            bool bMatch = true;
            for (int y = 0; bMatch && y < cy; ++y) {
                for (int x = 0; bMatch && x < cx; ++x) {
                    const QRgb want = picture.pixel(x / nScale, y / nScale);
                    bMatch = qAlpha(want) < 255 || (image.pixel(ox + x, oy + y) & 0xFFFFFF) == (want & 0xFFFFFF);
                }
            }
            if (bMatch)
                return true;
        }
    }
    return false;
}

} // namespace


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

// The 16 x 15 toolbar pictures on the same screen: each picture pixel is a 2 x 2 block of its own
// colour, as sharp as the text beside it, and the icons give whole 3 x 3 blocks for a screen with
// three device pixels per logical pixel.
TEST_F(FrameworkTest, ToolBarPicturesStaySharpAtWholeScales)
{
    framework::test::RunUntilIdle();
    framework::Window* pWindow = m_pFrame->m_wndToolBar.GetFrameworkWindow();
    auto* pBar = pWindow ? qobject_cast<QToolBar*>(pWindow->widget()) : nullptr;
    ASSERT_NE(pBar, nullptr);
    ASSERT_EQ(pBar->devicePixelRatioF(), 2.0) << "run with QT_SCALE_FACTOR=2";
    const ToolBarResource* pRes = FindToolBarResource(IDR_MAINFRAME);
    ASSERT_NE(pRes, nullptr);
    const QImage strip = QImage(pRes->xpmBitmap).convertToFormat(QImage::Format_ARGB32);
    const QSize size(pRes->cxButton, pRes->cyButton);
    int nImage = 0;
    int nOnScreen = 0;
    for (QAction* pAction : pBar->actions()) {
        if (pAction->isSeparator())
            continue;
        const QImage picture = strip.copy(nImage * size.width(), 0, size.width(), size.height());
        ++nImage;
        EXPECT_TRUE(HoldsPictureInBlocks(pAction->icon().pixmap(size, 3.0).toImage().convertToFormat(QImage::Format_ARGB32),
                                         picture, 3))
            << "picture " << nImage - 1 << " at 3x";
        QWidget* pButton = pBar->widgetForAction(pAction);
        if (!pButton || !pButton->isEnabled())
            continue;  // a disabled button shows the picture greyed
        ++nOnScreen;
        const QImage shot = pButton->grab().toImage().convertToFormat(QImage::Format_ARGB32);
        EXPECT_TRUE(HoldsPictureInBlocks(shot, picture, 2)) << "picture " << nImage - 1 << " on the screen";
    }
    EXPECT_GT(nOnScreen, 0);
}

// The icons on the same screen, in a dialog and on the main window: 2 x 2 blocks of their own
// colours.
TEST_F(FrameworkTest, IconsStaySharpAtTwiceTheDensity)
{
    QImage shot;
    framework::Responder user;
    user.DriveDialog([&](CDialog& dlg) {
        framework::Window* pWindow = dlg.GetFrameworkWindow();
        for (QLabel* pLabel : pWindow ? pWindow->widget()->findChildren<QLabel*>() : QList<QLabel*>()) {
            if (!pLabel->pixmap().isNull())
                shot = pLabel->grab().toImage().convertToFormat(QImage::Format_ARGB32);
        }
        framework::test::Click(dlg, IDOK);
    });
    CDialog dlg(IDD_ABOUTBOX);
    EXPECT_EQ(dlg.DoModal(), IDOK);
    const IconResource* pIcon = FindIconResource(IDR_MAINFRAME);
    ASSERT_NE(pIcon, nullptr);
    ASSERT_FALSE(shot.isNull());
    const QImage picture = QImage(pIcon->xpm).convertToFormat(QImage::Format_ARGB32);
    EXPECT_TRUE(HoldsPictureInBlocks(shot, picture, 2)) << "dialog";
    framework::Window* pFrameWindow = m_pFrame->GetFrameworkWindow();
    ASSERT_NE(pFrameWindow, nullptr);
    const QIcon icon = pFrameWindow->widget()->window()->windowIcon();
    EXPECT_TRUE(HoldsPictureInBlocks(icon.pixmap(picture.size(), 2.0).toImage().convertToFormat(QImage::Format_ARGB32),
                                     picture, 2))
        << "main window";
}
