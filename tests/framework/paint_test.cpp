// Painting through the window surface: what reaches the screen, when, and where.
#include <QImage>

#include <algorithm>
#include <cstring>
#include <vector>

#include "image/dib.h"
#include "platform/framework/surface.h"
#include "tests/framework/testapp.h"

using framework::test::GrabScreen;
using framework::test::RunUntilIdle;
using framework::test::Screenshot;

namespace {

// Paints into the view and compares pixels of the screen, and at times of the surface behind it,
// with values worked out independently. A test stores a paint function in g_state.fnPaint,
// invalidates all or part of the view and then either calls OnPaint directly or lets RunUntilIdle
// deliver the paint. Pictures come from MakeDib, which stores the colours of PixelOf in the wanted
// format, so the same function later tells what each screen pixel must be. Solid green or the
// class background around a picture shows any pixel drawn out of place.
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);
constexpr COLORREF kGreen = RGB(10, 200, 30);
// The colour an erase leaves behind, used as the expected value wherever no paint function has
// drawn; the last test ties it to the system colour.
constexpr COLORREF kShadow = RGB(0x9f, 0x9f, 0x9f);

// A picture whose every pixel differs, with channels 0 or 255 in 16-bit pictures so that 5-bit
// channels hold them exactly.
COLORREF PixelOf(int x, int y, bool bFullScale)
{
    // A 5-bit channel keeps 0 and 255 exactly (255 >> 3 is 31, full scale), but not a value such
    // as 50, which is stored as 6 and comes back as about 49.
    if (bFullScale)
        return RGB(BYTE((x & 1) * 255), BYTE((y & 1) * 255), BYTE(((x + y) % 3 == 0) * 255));
    // The casts wrap at 256, so red repeats after 32 columns (40 * 32 is 5 * 256). Blue has moved
    // on by 224 by then, so columns 0 and 32 of a 53-pixel row still differ.
    return RGB(BYTE(40 * x + 10), BYTE(50 * y + 20), BYTE(7 * x + 11 * y + 3));
}

// One picture format to try; the name appears only in failure messages.
struct DibCase {
    const char* pszName;
    WORD nBitCount;
    bool bTopDown;
};

// A packed DIB (header, colour table, rows padded to 4 bytes) of w x h pixels.
std::vector<BYTE> MakeDib(const DibCase& c, int w, int h)
{
    // An 8-bit picture gets one palette entry per pixel, so w * h must not exceed 256. The 5 x 3
    // picture uses 15.
    const int nColors = c.nBitCount == 8 ? w * h : 0;
    // Rounds a row up to whole 32-bit units. Five 24-bit pixels are 120 bits: (120 + 31) / 32 is
    // 4, times 4 gives 16 bytes, one of them padding.
    const int nStride = ((w * c.nBitCount + 31) / 32) * 4;
    std::vector<BYTE> dib(sizeof(BITMAPINFOHEADER) + std::size_t(nColors) * 4 + std::size_t(nStride) * std::size_t(h));
    BITMAPINFOHEADER bih{};
    bih.biSize = sizeof bih;
    bih.biWidth = w;
    // A negative height is how a DIB says that its first stored row is the top one.
    bih.biHeight = c.bTopDown ? -h : h;
    bih.biPlanes = 1;
    bih.biBitCount = c.nBitCount;
    bih.biCompression = BI_RGB;
    // Zero for formats without a palette. Tests also read this field to find where the pixels
    // begin.
    bih.biClrUsed = DWORD(nColors);
    std::memcpy(dib.data(), &bih, sizeof bih);
    BYTE* pColors = dib.data() + sizeof bih;
    BYTE* pBits = pColors + nColors * 4;
    const bool bFullScale = c.nBitCount == 16;
    for (int y = 0; y < h; ++y) {
        // In a bottom-up picture of height 3, y = 0 goes to stored row 2 and y = 2 to stored row
        // 0.
        BYTE* pRow = pBits + std::size_t(c.bTopDown ? y : h - 1 - y) * std::size_t(nStride);
        for (int x = 0; x < w; ++x) {
            const COLORREF color = PixelOf(x, y, bFullScale);
            const BYTE r = GetRValue(color), g = GetGValue(color), b = GetBValue(color);
            switch (c.nBitCount) {
            case 8: {
                // Each pixel has an index of its own, so a wrong palette lookup shows up as a
                // wrong colour.
                const int nIndex = y * w + x;
                BYTE* pEntry = pColors + nIndex * 4;
                // Palette entries are stored blue, green, red; the fourth byte keeps the zero the
                // vector was filled with.
                pEntry[0] = b;
                pEntry[1] = g;
                pEntry[2] = r;
                pRow[x] = BYTE(nIndex);
                break;
            }
            case 16: {
                // Five bits each with red on top and bit 15 clear: pure red is 31 << 10, or
                // 0x7C00, stored low byte first as 00 7C.
                const WORD v = WORD(((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3));
                pRow[2 * x] = BYTE(v & 0xFF);
                pRow[2 * x + 1] = BYTE(v >> 8);
                break;
            }
            case 24:
                pRow[3 * x] = b;
                pRow[3 * x + 1] = g;
                pRow[3 * x + 2] = r;
                break;
            case 32:
                pRow[4 * x] = b;
                pRow[4 * x + 1] = g;
                pRow[4 * x + 2] = r;
                // The fourth byte of a 32-bit BI_RGB pixel carries no colour. Being zero, it would
                // make the picture vanish if it were taken for alpha.
                pRow[4 * x + 3] = 0;
                break;
            default:
                break;
            }
        }
    }
    return dib;
}

// Adds a synchronous paint that needs no message loop, so a test can look at the screen straight
// after the call.
class PaintTest : public FrameworkTest {
protected:
    // Paints the view directly, as navigation does: invalidate, then OnPaint.
    void PaintNow(std::function<void(CPaintDC&)> fnPaint, BOOL bErase = FALSE)
    {
        // The function stays installed after this paint and also serves later ones, until a test
        // stores another.
        g_state.fnPaint = std::move(fnPaint);
        // Painting is clipped to the invalid region, so without this step OnPaint would have
        // nothing to draw into.
        m_pView->Invalidate(bErase);
        m_pView->OnPaint();
    }
};

} // namespace

TEST_F(PaintTest, DirectPaintIsOnTheScreenWhenTheCallReturns)
{
    const Screenshot before = GrabScreen(*m_pView);
    ASSERT_FALSE(before.IsNull());
    EXPECT_EQ(before.Pixel(5, 5), kShadow) << "the class background";
    // The fill covers 0 to 19 in both directions, so (19, 19) is its last pixel and (20, 20) the
    // first one outside.
    PaintNow([](CPaintDC& dc) { dc.FillSolidRect(0, 0, 20, 20, kGreen); });
    const Screenshot after = GrabScreen(*m_pView);
    EXPECT_EQ(after.Pixel(5, 5), kGreen);
    EXPECT_EQ(after.Pixel(19, 19), kGreen);
    EXPECT_EQ(after.Pixel(20, 20), kShadow);
    EXPECT_FALSE(framework::test::NeedsPaint(*m_pView)) << "the paint took the invalid region";

    // No paint request follows for the region painted directly.
    int nPaints = 0;
    // Replaces the painting function by a counter: the direct paint has used up the invalid
    // region, so an idle run must not paint again.
    g_state.fnPaint = [&](CPaintDC&) { ++nPaints; };
    RunUntilIdle();
    EXPECT_EQ(nPaints, 0);
}

TEST_F(PaintTest, Draw3dRectGivesTheFarCornersToTheSecondColour)
{
    // Width 6 and height 5 from (10, 10) put the right side at x = 15 and the bottom at y = 14.
    // The first colour runs along the top from 10 to 14 only, leaving (15, 10) to the second.
    PaintNow([](CPaintDC& dc) { dc.Draw3dRect(10, 10, 6, 5, kRed, kBlue); });
    const Screenshot shot = GrabScreen(*m_pView);
    struct Expected {
        int x, y;
        COLORREF color;
    };
    const Expected cases[] = {
        {10, 10, kRed},     {14, 10, kRed},  {15, 10, kBlue},   // top side, top-right corner
        {10, 13, kRed},     {10, 14, kBlue},                    // left side, bottom-left corner
        {15, 14, kBlue},    {12, 14, kBlue}, {15, 12, kBlue},   // bottom-right corner, bottom, right
        {12, 12, kShadow},  {9, 10, kShadow}, {16, 10, kShadow}, {10, 15, kShadow},  // inside, outside
    };
    for (const Expected& e : cases)
        EXPECT_EQ(shot.Pixel(e.x, e.y), e.color) << "at (" << e.x << ", " << e.y << ")";
}

TEST_F(PaintTest, DibIsPaintedUnscaledTheRightWayUpAtItsPosition)
{
    constexpr int kWidth = 5;  // 15 bytes of 24-bit pixels: rows are padded
    constexpr int kHeight = 3;
    constexpr int kX = 7;
    constexpr int kY = 9;
    const DibCase cases[] = {
        {"24-bit bottom-up", 24, false}, {"24-bit top-down", 24, true}, {"32-bit", 32, false},
        {"16-bit 5-5-5", 16, false},     {"8-bit palette", 8, false},
    };
    for (const DibCase& c : cases) {
        const std::vector<BYTE> dib = MakeDib(c, kWidth, kHeight);
        const auto* pbmi = reinterpret_cast<const BITMAPINFO*>(dib.data());
        // The pixels follow the header and the palette: after 40 bytes in most of these cases, and
        // after 40 + 15 * 4 = 100 in the 8-bit one.
        const BYTE* pBits = dib.data() + sizeof(BITMAPINFOHEADER) + pbmi->bmiHeader.biClrUsed * 4;
        int nLines = 0;
        // Painted with erase, because several cases share the same colours. Otherwise the picture
        // left by the case before could pass for this one.
        PaintNow(
            [&](CPaintDC& dc) {
                SetStretchBltMode(dc.GetSafeHdc(), COLORONCOLOR);
                nLines = SetDIBitsToDevice(dc.GetSafeHdc(), kX, kY, kWidth, kHeight, 0, 0, 0, kHeight, pBits, pbmi,
                                           DIB_RGB_COLORS);
            },
            TRUE);
        // SetDIBitsToDevice returns the number of scan lines it set, here the full height.
        EXPECT_EQ(nLines, kHeight) << c.pszName;
        const Screenshot shot = GrabScreen(*m_pView);
        // Starts one pixel before the picture and ends one after it, so a picture that is shifted
        // or too large is caught at its border.
        for (int y = -1; y <= kHeight; ++y) {
            for (int x = -1; x <= kWidth; ++x) {
                const bool bInside = x >= 0 && y >= 0 && x < kWidth && y < kHeight;
                const COLORREF expected = bInside ? PixelOf(x, y, c.nBitCount == 16) : kShadow;
                EXPECT_EQ(shot.Pixel(kX + x, kY + y), expected) << c.pszName << " at (" << x << ", " << y << ")";
            }
        }
    }
}

TEST_F(PaintTest, WidePictureIsPaintedOnlyInsideTheClipFromAnyColumn)
{
    // Wide enough for the vector converters, clipped so that rows start and end mid-step.
    constexpr int kWidth = 53;
    constexpr int kHeight = 6;
    constexpr int kX = 3;
    constexpr int kY = 2;
    // Leaves picture columns 5 to 45 and rows 1 to 4, as right and bottom are exclusive: 41
    // columns, starting and ending away from the picture's edges.
    const CRect rcClip(kX + 5, kY + 1, kX + 46, kY + 5);
    const DibCase cases[] = {{"24-bit bottom-up", 24, false}, {"24-bit top-down", 24, true}, {"32-bit", 32, false}};
    for (const DibCase& c : cases) {
        const std::vector<BYTE> dib = MakeDib(c, kWidth, kHeight);
        const auto* pbmi = reinterpret_cast<const BITMAPINFO*>(dib.data());
        // None of these formats has a palette, so the pixels come right after the header.
        const BYTE* pBits = dib.data() + sizeof(BITMAPINFOHEADER);
        // Lays green under the whole picture area first; whatever is still green afterwards was
        // not touched by the clipped paint.
        PaintNow([](CPaintDC& dc) { dc.FillSolidRect(0, 0, 100, 20, kGreen); });
        // Set by hand and not through PaintNow, which would invalidate the whole view and so
        // remove the clip.
        g_state.fnPaint = [&](CPaintDC& dc) {
            SetDIBitsToDevice(dc.GetSafeHdc(), kX, kY, kWidth, kHeight, 0, 0, 0, kHeight, pBits, pbmi, DIB_RGB_COLORS);
        };
        m_pView->InvalidateRect(&rcClip, FALSE);
        m_pView->OnPaint();
        const Screenshot shot = GrabScreen(*m_pView);
        for (int y = -1; y <= kHeight; ++y) {
            for (int x = -1; x <= kWidth; ++x) {
                const bool bInside = kX + x >= rcClip.left && kX + x < rcClip.right && kY + y >= rcClip.top && kY + y < rcClip.bottom;
                const COLORREF expected = bInside ? PixelOf(x, y, false) : kGreen;
                // Stops at the first wrong pixel, where a check that goes on could report hundreds
                // for a single mistake.
                ASSERT_EQ(shot.Pixel(kX + x, kY + y), expected) << c.pszName << " at (" << x << ", " << y << ")";
            }
        }
    }
}

// Only what a paint changed goes to the screen; whatever the sequence, the screen ends up
// showing exactly the surface.
TEST_F(PaintTest, ScreenShowsTheSurfaceAfterEveryKindOfChange)
{
    // Compares every pixel, after making sure that both pictures have the same size. A failed
    // ASSERT leaves only this lambda, so the steps after it still run.
    const auto ExpectScreenIsSurface = [&](const char* pszStep) {
        const Screenshot screen = GrabScreen(*m_pView);
        const Screenshot surface = framework::test::GrabSurface(*m_pView);
        ASSERT_FALSE(screen.IsNull()) << pszStep;
        ASSERT_EQ(screen.Width(), surface.Width()) << pszStep;
        ASSERT_EQ(screen.Height(), surface.Height()) << pszStep;
        for (int y = 0; y < screen.Height(); ++y)
            for (int x = 0; x < screen.Width(); ++x)
                ASSERT_EQ(screen.Pixel(x, y), surface.Pixel(x, y)) << pszStep << " at (" << x << ", " << y << ")";
    };
    CRect rcFrame;
    m_pFrame->GetWindowRect(&rcFrame);

    // A paint that draws in only a corner of a large erased region: the erase shows too.
    PaintNow([](CPaintDC& dc) { dc.FillSolidRect(0, 0, 400, 400, kGreen); });
    // The function draws 3 x 3 pixels, but the erase changed the whole view. Sending only the
    // drawn part to the screen would leave the old green there.
    PaintNow([](CPaintDC& dc) { dc.FillSolidRect(2, 2, 3, 3, kRed); }, TRUE);
    ExpectScreenIsSurface("erase, then a small fill");

    // Scattered single pixels and two fills far apart.
    PaintNow([](CPaintDC& dc) {
        // Small changes far apart: if one of them were missed when the screen is updated, it would
        // differ from the surface at that spot.
        dc.FillSolidRect(1, 30, 1, 1, kBlue);
        dc.FillSolidRect(90, 7, 1, 1, kBlue);
        dc.FillSolidRect(10, 10, 2, 2, kRed);
        dc.FillSolidRect(60, 40, 5, 1, kBlue);
    });
    ExpectScreenIsSurface("pixels and fills");

    // Growing, which keeps the picture and erases the new part, then a paint of a little of it.
    g_state.fnPaint = [](CPaintDC& dc) { dc.FillSolidRect(0, 0, 1, 1, kBlue); };
    m_pFrame->MoveWindow(rcFrame.left, rcFrame.top, rcFrame.Width() + 40, rcFrame.Height() + 30);
    RunUntilIdle();
    ExpectScreenIsSurface("grown");

    // Painted while hidden, then shown again.
    m_pFrame->ShowWindow(SW_HIDE);
    RunUntilIdle();
    // Nothing is visible at this moment, so the red can reach the screen only if showing the
    // window brings up the surface as it is now.
    PaintNow([](CPaintDC& dc) { dc.FillSolidRect(5, 5, 50, 50, kRed); });
    m_pFrame->ShowWindow(SW_SHOW);
    RunUntilIdle();
    ExpectScreenIsSurface("painted while hidden");
}

TEST_F(PaintTest, CDibDrawPaintsTheFrameWithItsTopLeftAtXY)
{
    CDib dib;
    ASSERT_TRUE(dib.Create(5, 2, 24));
    // Bottom-up: the first stored row is the bottom one.
    BYTE* pBits = dib.GetBits();
    // Five 24-bit pixels take 15 bytes, padded to 16.
    const int nStride = 16;
    std::memset(pBits, 0, std::size_t(nStride) * 2);
    pBits[0] = 0xFF;                    // bottom-left: blue
    // The second stored row is the top one. Pixel 4 starts at byte 12 of it, and red is the third
    // byte, so this is byte 30.
    pBits[nStride + 3 * 4 + 2] = 0xFF;  // top row, x = 4: red
    PaintNow([&](CPaintDC& dc) { dib.Draw(dc.GetSafeHdc(), 4, 4); }, TRUE);
    const Screenshot shot = GrabScreen(*m_pView);
    // Drawn at (4, 4), the bottom-left pixel lands one row down at (4, 5) and the red one at (4 +
    // 4, 4). Column 9 is the first to the right of the picture.
    EXPECT_EQ(shot.Pixel(4, 5), kBlue);
    EXPECT_EQ(shot.Pixel(8, 4), kRed);
    EXPECT_EQ(shot.Pixel(4, 4), RGB(0, 0, 0));
    EXPECT_EQ(shot.Pixel(9, 4), kShadow);
}

TEST_F(PaintTest, InvalidateWithEraseFillsTheClassBackgroundFirst)
{
    PaintNow([](CPaintDC& dc) { dc.FillSolidRect(0, 0, 30, 30, kGreen); });
    // Covers less than the green before it, so (20, 20) shows whether the background was erased
    // before this paint.
    g_state.fnPaint = [](CPaintDC& dc) { dc.FillSolidRect(0, 0, 10, 10, kRed); };

    m_pView->Invalidate(FALSE);
    RunUntilIdle();
    Screenshot shot = GrabScreen(*m_pView);
    EXPECT_EQ(shot.Pixel(5, 5), kRed);
    EXPECT_EQ(shot.Pixel(20, 20), kGreen) << "without erase the old picture stays";

    m_pView->Invalidate(TRUE);
    RunUntilIdle();
    shot = GrabScreen(*m_pView);
    EXPECT_EQ(shot.Pixel(5, 5), kRed);
    EXPECT_EQ(shot.Pixel(20, 20), kShadow);
}

TEST_F(PaintTest, PaintIsClippedToTheInvalidRegion)
{
    PaintNow([](CPaintDC& dc) { dc.FillSolidRect(0, 0, 40, 40, kGreen); });
    // Tries to fill the full 40 x 40, so only the clip can keep the red within the 10 x 10 that
    // were invalidated.
    g_state.fnPaint = [](CPaintDC& dc) { dc.FillSolidRect(0, 0, 40, 40, kRed); };
    const CRect rc(0, 0, 10, 10);
    m_pView->InvalidateRect(&rc, FALSE);
    RunUntilIdle();
    const Screenshot shot = GrabScreen(*m_pView);
    EXPECT_EQ(shot.Pixel(9, 9), kRed);
    EXPECT_EQ(shot.Pixel(10, 10), kGreen);
}

TEST_F(PaintTest, PaintWaitsUntilNoPostedMessageIsLeft)
{
    g_state.fnPaint = [](CPaintDC&) { g_state.log.push_back("paint"); };
    // Invalidated before the two messages are posted and yet logged after them: a paint is made
    // only when the queue holds nothing else.
    m_pView->Invalidate(FALSE);
    m_pView->PostMessage(WM_USER + 1);
    m_pView->PostMessage(WM_USER + 2);
    RunUntilIdle();
    EXPECT_THAT(TakeLog(), ::testing::ElementsAre("view:user1", "view:user2", "paint"));
}

TEST_F(PaintTest, ResizeKeepsThePictureAndInvalidatesOnlyWhatBecameVisible)
{
    CRect rcFrame;
    m_pFrame->GetWindowRect(&rcFrame);
    // Starts from a fixed size, so that the later move changes the width alone.
    m_pFrame->MoveWindow(rcFrame.left, rcFrame.top, 400, 300);
    RunUntilIdle();
    CRect rcBefore;
    m_pView->GetClientRect(&rcBefore);
    PaintNow([](CPaintDC& dc) { dc.FillSolidRect(0, 0, 2000, 2000, kGreen); });

    std::vector<CRect> painted;
    g_state.fnPaint = [&](CPaintDC& dc) {
        // Records the rectangle each paint was asked for; the number of entries is the number of
        // paints.
        painted.emplace_back(dc.m_ps.rcPaint);
        dc.FillSolidRect(0, 0, 2000, 2000, kRed);
    };
    m_pFrame->MoveWindow(rcFrame.left, rcFrame.top, 400 + 50, 300);
    RunUntilIdle();
    CRect rcAfter;
    m_pView->GetClientRect(&rcAfter);
    ASSERT_EQ(rcAfter.Width(), rcBefore.Width() + 50);
    ASSERT_EQ(painted.size(), 1u);
    // Expects a single paint of just the new 50-pixel strip, from the old right edge over the full
    // height.
    EXPECT_EQ(painted[0], CRect(rcBefore.Width(), 0, rcAfter.Width(), rcAfter.Height()));
    const Screenshot shot = GrabScreen(*m_pView);
    // The paint function fills far beyond the strip, so green left of the old edge proves both
    // that the picture was kept and that the paint was clipped.
    EXPECT_EQ(shot.Pixel(rcBefore.Width() - 1, 5), kGreen);
    EXPECT_EQ(shot.Pixel(rcBefore.Width(), 5), kRed);
}

// Whatever way the window changes size (wider, taller, smaller and back, past the screen's
// width, after a copy of the picture was taken and the picture painted again), the part of the
// picture that stays visible is kept and exactly the part that became visible is painted.
TEST_F(PaintTest, ResizeInAnyDirectionKeepsWhatStaysVisibleAndPaintsWhatBecameVisible)
{
    struct Step {
        const char* pszWhat;
        int cx, cy;          // the frame's new size
        bool bCopyFirst;     // a copy of the picture shares its pixels while it is painted
    };
    const Step steps[] = {
        {"wider", 450, 300, false},   {"taller", 450, 360, false}, {"smaller", 300, 200, false},
        {"back again", 450, 360, false}, {"past the screen", 4000, 360, false},
        {"smaller after a copy", 400, 300, true}, {"larger after a copy", 500, 400, true},
    };
    CRect rcFrame;
    m_pFrame->GetWindowRect(&rcFrame);
    m_pFrame->MoveWindow(rcFrame.left, rcFrame.top, 400, 300);
    RunUntilIdle();
    // Each step paints its own colour first, so a picture left from the step before shows.
    COLORREF kept = kBlue;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.pszWhat);
        kept = kept == kBlue ? kGreen : kBlue;
        CRect rcBefore;
        m_pView->GetClientRect(&rcBefore);
        QImage copy;
        if (step.bCopyFirst)
            copy = m_pView->GetFrameworkWindow()->surface()->Image();
        PaintNow([kept](CPaintDC& dc) { dc.FillSolidRect(0, 0, 8000, 8000, kept); });
        std::vector<CRect> painted;
        g_state.fnPaint = [&](CPaintDC& dc) {
            painted.emplace_back(dc.m_ps.rcPaint);
            dc.FillSolidRect(0, 0, 8000, 8000, kRed);
        };
        m_pFrame->MoveWindow(rcFrame.left, rcFrame.top, step.cx, step.cy);
        RunUntilIdle();
        CRect rcAfter;
        m_pView->GetClientRect(&rcAfter);
        const CRect rcKept(0, 0, std::min(rcBefore.Width(), rcAfter.Width()), std::min(rcBefore.Height(), rcAfter.Height()));
        const bool bWider = rcAfter.Width() > rcBefore.Width();
        const bool bTaller = rcAfter.Height() > rcBefore.Height();
        if (bWider || bTaller) {
            // Painted: the bounds of what became visible, right of and below the kept part.
            ASSERT_EQ(painted.size(), 1u);
            EXPECT_EQ(painted[0], CRect(bWider && !bTaller ? rcKept.right : 0, bTaller && !bWider ? rcKept.bottom : 0,
                                        rcAfter.Width(), rcAfter.Height()));
        } else {
            EXPECT_TRUE(painted.empty()) << "nothing became visible";
        }
        const Screenshot shot = framework::test::GrabSurface(*m_pView);
        EXPECT_EQ(shot.Pixel(0, 0), kept);
        EXPECT_EQ(shot.Pixel(rcKept.right - 1, rcKept.bottom - 1), kept);
        if (bWider) {
            EXPECT_EQ(shot.Pixel(rcKept.right, 0), kRed);
        }
        if (bTaller) {
            EXPECT_EQ(shot.Pixel(0, rcKept.bottom), kRed);
        }
    }
}

// What a resize uncovered is the class background as soon as the picture is read, before the
// paint that follows: pixels a larger picture left in the same memory never show.
TEST_F(PaintTest, WhatAResizeUncoveredIsTheBackgroundBeforeThePaint)
{
    CRect rcFrame;
    m_pFrame->GetWindowRect(&rcFrame);
    m_pFrame->MoveWindow(rcFrame.left, rcFrame.top, 450, 300);
    RunUntilIdle();
    PaintNow([](CPaintDC& dc) { dc.FillSolidRect(0, 0, 2000, 2000, kGreen); });
    m_pFrame->MoveWindow(rcFrame.left, rcFrame.top, 400, 300);
    RunUntilIdle();
    PaintNow([](CPaintDC& dc) { dc.FillSolidRect(0, 0, 2000, 2000, kBlue); });
    CRect rcBefore;
    m_pView->GetWindowRect(&rcBefore);
    m_pFrame->ScreenToClient(&rcBefore);

    int nPaints = 0;
    g_state.fnPaint = [&](CPaintDC&) { ++nPaints; };
    m_pView->MoveWindow(rcBefore.left, rcBefore.top, rcBefore.Width() + 30, rcBefore.Height());
    const Screenshot shot = framework::test::GrabSurface(*m_pView);
    ASSERT_EQ(nPaints, 0) << "read before the paint";
    ASSERT_EQ(shot.Width(), rcBefore.Width() + 30);
    EXPECT_EQ(shot.Pixel(rcBefore.Width() - 1, 5), kBlue) << "kept";
    EXPECT_EQ(shot.Pixel(rcBefore.Width(), 5), kShadow);
    EXPECT_EQ(shot.Pixel(rcBefore.Width() + 29, rcBefore.Height() - 1), kShadow);
}

TEST_F(PaintTest, SystemMetricsAndColoursComeFromTheStyle)
{
    // The value at one device pixel per logical pixel; with two, hidpi_test.cpp expects 28.
    EXPECT_EQ(GetSystemMetrics(SM_CYHSCROLL), 14);
    EXPECT_EQ(GetSysColor(COLOR_BTNSHADOW), kShadow);
    // A system colour as a class brush follows the desktop's colour.
    PaintNow([](CPaintDC&) {}, TRUE);
    // The paint function drew nothing, so this pixel can come only from the erase with the class
    // brush.
    EXPECT_EQ(framework::test::GrabSurface(*m_pView).Pixel(0, 0), kShadow);
}
