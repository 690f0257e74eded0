// What the view paints: the two framed panels at their exact places and colours, the current
// frame on the left and its filtered copy on the right, and nothing but the background while no
// video is loaded.
#include <gtest/gtest.h>

#include "filters/filters.h"
#include "filters/filtertable.h"
#include "res/filtercommands.h"
#include "res/resource.h"
#include "tests/app/programtest.h"

namespace {

using apptest::FramePixel;
using apptest::ProgramTest;

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kBlack = RGB(0, 0, 0);

class PaintTest : public ProgramTest {
protected:
    framework::test::Screenshot Surface() { return framework::test::GrabSurface(View()); }

    // Every pixel of the panel at (x0, 4) shows the frame.
    static void ExpectImageAt(const framework::test::Screenshot& shot, const CDib& dib, int x0)
    {
        int nWrong = 0;
        for (int y = 0; y < int(dib.GetHeight()); ++y)
            for (int x = 0; x < int(dib.GetWidth()); ++x)
                nWrong += shot.Pixel(x0 + x, 4 + y) != FramePixel(dib, x, y);
        EXPECT_EQ(nWrong, 0) << "pixels differ in the panel at x = " << x0;
    }
};

TEST_F(PaintTest, WithoutVideoOnlyTheBackgroundShowsWhateverTheFilter)
{
    const COLORREF clrBackground = GetSysColor(COLOR_BTNSHADOW);
    for (const UINT nID : {ID_FILTERS_MEDIAN, ID_FILTERS_INVERT}) {
        Menu(nID);
        const auto shot = Surface();
        ASSERT_FALSE(shot.IsNull());
        int nOther = 0;
        for (int y = 0; y < shot.Height(); ++y)
            for (int x = 0; x < shot.Width(); ++x)
                nOther += shot.Pixel(x, y) != clrBackground;
        EXPECT_EQ(nOther, 0);
    }
}

// An odd width, so every row of the frame carries padding.
TEST_F(PaintTest, PanelsSitAtTheirPlacesWithRaisedAndSunkenOutlines)
{
    constexpr int W = 7;
    constexpr int H = 5;
    OpenClip(2, W, H);
    const auto shot = Surface();
    ASSERT_FALSE(shot.IsNull());
    const COLORREF clrBackground = GetSysColor(COLOR_BTNSHADOW);

    ExpectImageAt(shot, View().m_arrFrames[0], 4);
    ExpectImageAt(shot, View().m_arrFrames[0], W + 17);

    struct Probe {
        int x, y;
        COLORREF clr;
        const char* pszWhat;
    };
    for (const int dx : {0, W + 13}) {
        SCOPED_TRACE(dx == 0 ? "left panel" : "right panel");
        const Probe probes[] = {
            {1, 1, kWhite, "outer top-left corner"},
            {W + 6, 1, kWhite, "outer top side"},
            {W + 7, 1, kBlack, "outer top-right corner belongs to the right side"},
            {1, H + 6, kWhite, "outer left side"},
            {1, H + 7, kBlack, "outer bottom-left corner belongs to the bottom side"},
            {W + 7, H + 7, kBlack, "outer bottom-right corner"},
            {3, 3, kBlack, "inner top-left corner"},
            {W + 4, 3, kBlack, "inner top side"},
            {W + 5, 3, kWhite, "inner top-right corner"},
            {3, H + 4, kBlack, "inner left side"},
            {3, H + 5, kWhite, "inner bottom-left corner"},
            {W + 5, H + 5, kWhite, "inner bottom-right corner"},
            {2, 2, clrBackground, "between the outlines"},
            {W + 6, 4, clrBackground, "between the outlines, right"},
            {W + 4, 4, clrBackground, "the column right of the image"},
            {4, H + 4, clrBackground, "the row below the image"},
            {0, 0, clrBackground, "outside the outer outline"},
        };
        for (const Probe& probe : probes)
            EXPECT_EQ(shot.Pixel(dx + probe.x, probe.y), probe.clr) << probe.pszWhat;
    }
    for (int x = W + 8; x <= W + 13; ++x)
        EXPECT_EQ(shot.Pixel(x, 4), clrBackground) << "the strip between the panels, x = " << x;
    EXPECT_EQ(shot.Pixel(2 * W + 21, 4), clrBackground) << "right of the drawing";
    EXPECT_EQ(shot.Pixel(4, H + 8), clrBackground) << "below the drawing";
}

// A filter command repaints at once with the new filter in the right panel; the left panel and
// the Filters menu (which has no check marks) stay as they were.
TEST_F(PaintTest, FilterCommandRepaintsTheRightPanel)
{
    constexpr int W = 9;
    constexpr int H = 6;
    OpenClip(1, W, H);
    const CDib& dibFrame = View().m_arrFrames[0];
    // From the last filter to the first, so each command changes the filter that was on.
    const auto table = FilterTable();
    for (auto it = table.rbegin(); it != table.rend(); ++it) {
        SCOPED_TRACE(it->pszName);
        EXPECT_TRUE(Menu(CommandOfFilter(*it)));
        EXPECT_EQ(g_nFilter, it->nCode);
        CDib dibExpected = dibFrame;
        ApplyFilter(&dibExpected, it->nCode);
        const auto shot = Surface();
        ExpectImageAt(shot, dibFrame, 4);
        ExpectImageAt(shot, dibExpected, W + 17);
        EXPECT_FALSE(framework::test::MenuItemState(Frame(), CommandOfFilter(*it)).bChecked);
    }
}

// What the surface holds is what reaches the screen.
TEST_F(PaintTest, TheScreenShowsThePanels)
{
    OpenClip(1, 8, 6);
    Menu(ID_FILTERS_INVERT);
    const auto screen = framework::test::GrabScreen(View());
    ASSERT_FALSE(screen.IsNull());
    CDib dibInverted = View().m_arrFrames[0];
    ApplyFilter(&dibInverted, FILTER_INVERT);
    EXPECT_EQ(screen.Pixel(4, 4), FramePixel(View().m_arrFrames[0], 0, 0));
    EXPECT_EQ(screen.Pixel(8 + 17 + 7, 4 + 5), FramePixel(dibInverted, 7, 5));
}

} // namespace
