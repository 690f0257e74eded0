/*
 * Checks that toolbar and icon resources agree with the pictures they carry. Each test finds a
 * resource by id, decodes its XPM text into an XpmImage, and compares size, colour count and
 * opaque pixels with what the resource declares. A lookup with an id of the wrong kind must give
 * nullptr.
 */
#include <gtest/gtest.h>

#include <vector>

#include "res/resource.h"
#include "res/winres.h"
#include "res/xpmimage.h"

namespace {

// Upper limit for the colour table of each decoded picture, a transparent entry included.
constexpr std::size_t kMaxColours = 16;

// Opaque pixels inside the cell [x0, x0 + cx) x [0, cy).
int OpaquePixels(const XpmImage& image, int x0, int cx, int cy)
{
    int nCount = 0;
    for (int y = 0; y < cy; ++y)
        for (int x = x0; x < x0 + cx; ++x)
            nCount += !image.At(x, y).bTransparent;
    // Each opaque pixel added one, since the negated flag converts to 0 or 1.
    return nCount;
}

// arrButtons lists the ids in bar order with separators; nStripWidth is in pixels and covers the
// real buttons only.
struct ToolBarCase {
    UINT nID;
    std::vector<UINT> arrButtons;
    int nStripWidth;
};

TEST(ToolBars, ButtonsAndBitmapStrips)
{
    const ToolBarCase arrCases[] = {
        {IDR_MAINFRAME, {ID_FILE_OPEN, ID_FILE_SAVE, ID_SEPARATOR, ID_APP_ABOUT}, 48},
        {IDR_VIDEOTOOLBAR, {ID_VIDEO_PLAY, ID_VIDEO_STOP, ID_VIDEO_PREVIOUS, ID_VIDEO_NEXT, ID_VIDEO_REPEAT}, 80},
    };
    for (const ToolBarCase& test : arrCases) {
        SCOPED_TRACE(test.nID);
        const ToolBarResource* pBar = FindToolBarResource(test.nID);
        ASSERT_NE(pBar, nullptr);
        EXPECT_EQ(pBar->cxButton, 16);
        EXPECT_EQ(pBar->cyButton, 15);
        EXPECT_EQ(std::vector<UINT>(pBar->buttons.begin(), pBar->buttons.end()), test.arrButtons);

        XpmImage image;
        // The checks below read pixels, so a failed decode has to end the test here.
        ASSERT_TRUE(DecodeXpm(pBar->xpmBitmap, image));
        EXPECT_EQ(image.nWidth, test.nStripWidth);
        EXPECT_EQ(image.nHeight, 15);
        EXPECT_LE(image.arrColours.size(), kMaxColours);
        // One image per button that is not a separator, each with a picture in it.
        const int nImages = image.nWidth / pBar->cxButton;
        // Separators take no space in the strip: the main bar has four entries, one of them a
        // separator, so three images of 16 pixels give the width 48.
        int nNonSeparators = 0;
        for (UINT nID : pBar->buttons)
            nNonSeparators += nID != ID_SEPARATOR;
        EXPECT_EQ(nImages, nNonSeparators);
        // Image n starts at x = n * 16, so the third picture covers columns 32 to 47.
        for (int n = 0; n < nImages; ++n)
            EXPECT_GT(OpaquePixels(image, n * pBar->cxButton, pBar->cxButton, pBar->cyButton), 20) << "image " << n;
    }
    EXPECT_EQ(FindToolBarResource(IDD_ABOUTBOX), nullptr);
}

TEST(Icons, TwoPicturesOf32By32In16Colours)
{
    std::vector<std::vector<BYTE>> arrPictures;
    for (UINT nID : {IDR_MAINFRAME, IDI_MENDODOC}) {
        SCOPED_TRACE(nID);
        const IconResource* pIcon = FindIconResource(nID);
        ASSERT_NE(pIcon, nullptr);
        EXPECT_EQ(pIcon->cx, 32);
        EXPECT_EQ(pIcon->cy, 32);
        XpmImage image;
        ASSERT_TRUE(DecodeXpm(pIcon->xpm, image));
        EXPECT_EQ(image.nWidth, 32);
        EXPECT_EQ(image.nHeight, 32);
        EXPECT_LE(image.arrColours.size(), kMaxColours);
        // More than half of the 1024 pixels, that is at least 513, must be opaque.
        EXPECT_GT(OpaquePixels(image, 0, 32, 32), 32 * 32 / 2);
        arrPictures.push_back(image.arrPixels);
    }
    ASSERT_EQ(arrPictures.size(), 2u);
    // Two ids leading to the same picture would pass all the checks inside the loop.
    EXPECT_NE(arrPictures[0], arrPictures[1]);
    EXPECT_EQ(FindIconResource(IDR_VIDEOTOOLBAR), nullptr);
}

} // namespace
