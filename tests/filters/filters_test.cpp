/*
 * Runs the picture filters on small bitmaps and compares the results with values worked out by
 * hand, with a direct call of the same filter, or with plain reference versions. The filters
 * overwrite the image they are given, so a test takes its byte snapshot or copy before the call
 * and compares afterwards. Many comparisons cover the whole buffer, so a stray write to a border
 * pixel or to row padding fails as well. Tests of behaviour common to the filters loop over the
 * filter table, while those for one kind use the two short lists below. Random input comes from
 * fixed seeds, so a failure can be repeated.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <vector>

#include "filters/filters.h"
#include "filters/filtertable.h"
#include "testimage.h"

namespace {

using filtertest::Bytes;
using filtertest::GetPixel;
using filtertest::MakeImage;
using filtertest::SetPixel;
using filtertest::SPixel;

using FilterFn = BOOL (*)(CDib*);

// The name labels failures. The pointer runs the filter and also identifies it: SingleBrightPixel
// compares it with &Dilation to choose the expected picture.
struct SNamedFilter {
    const char* pszName;
    FilterFn pfn;
};

// The kernels by kind; what holds for every filter runs over the filter table.
const SNamedFilter kPointFilters[] = {{"GrayScale", &GrayScale}, {"Invert", &Invert}};
const SNamedFilter kWindowFilters[] = {{"Dilation", &Dilation}, {"Erosion", &Erosion}, {"Median", &Median}};

// A code that selects no filter: one past the largest the table knows.
int CodeWithoutFilter()
{
    // Starting at FILTER_NONE keeps the result different from that code even if every table code
    // is smaller.
    int nCode = FILTER_NONE;
    for (const SFilterInfo& filter : FilterTable())
        nCode = std::max(nCode, filter.nCode);
    return nCode + 1;
}

// Fills every byte, padding included, with a pattern no filter leaves as it is.
CDib PatternImage(DWORD nWidth, DWORD nHeight)
{
    CDib dib = MakeImage(nWidth, nHeight);
    BYTE* p = dib.GetBits();
    // The step of 37 makes neighbouring bytes differ, so the three channels of a pixel are not
    // equal: the first pixel is 11, 48, 85.
    for (std::size_t i = 0; i < std::size_t(dib.GetLineWidth()) * nHeight; ++i)
        p[i] = BYTE(i * 37 + 11);
    return dib;
}

TEST(GrayScale, WeighsBlueGreenRedAsLuma)
{
    // Channels are in memory order, blue first. The three pure colours give 19 + 182 + 54 = 255,
    // which agrees with white staying 255.
    const struct {
        SPixel in;
        BYTE nGray;
    } kCases[] = {
        {{255, 0, 0}, 19},     {{0, 255, 0}, 182}, {{0, 0, 255}, 54},   {{255, 255, 255}, 255},
        {{0, 0, 0}, 0},        {{100, 100, 100}, 100}, {{10, 200, 30}, 150},
    };
    // One row of 7 pixels: 21 bytes and 3 padding bytes.
    CDib dib = MakeImage(std::size(kCases), 1);
    BYTE* pPadding = dib.GetBits() + 3 * std::size(kCases);
    // A marker value in the padding shows whether a filter that works in whole blocks writes past
    // the last pixel.
    std::fill(pPadding, pPadding + 3, BYTE(0xA5));
    for (DWORD x = 0; x < std::size(kCases); ++x)
        SetPixel(dib, x, 0, kCases[x].in);

    EXPECT_TRUE(GrayScale(&dib));

    for (DWORD x = 0; x < std::size(kCases); ++x) {
        const BYTE v = kCases[x].nGray;
        EXPECT_EQ(GetPixel(dib, x, 0), (SPixel{v, v, v})) << "pixel " << x;
    }
    EXPECT_EQ(std::vector<BYTE>(pPadding, pPadding + 3), std::vector<BYTE>(3, 0xA5));
}

TEST(GrayScale, LeavesAGrayImageAsItIs)
{
    CDib dib = MakeImage(37, 5);
    for (DWORD y = 0; y < 5; ++y)
        for (DWORD x = 0; x < 37; ++x) {
            // The sum reaches 36 * 7 + 4 * 50 = 452 and wraps to 196, so the grays spread over the
            // byte range.
            const auto v = BYTE(x * 7 + y * 50);
            SetPixel(dib, x, y, {v, v, v});
        }
    const auto before = Bytes(dib);
    EXPECT_TRUE(GrayScale(&dib));
    EXPECT_EQ(Bytes(dib), before);
}

TEST(Invert, ComplementsEveryByteAndTwiceRestores)
{
    CDib dib = PatternImage(5, 3);
    SetPixel(dib, 2, 1, {0, 128, 255});
    const auto before = Bytes(dib);

    EXPECT_TRUE(Invert(&dib));
    EXPECT_EQ(GetPixel(dib, 2, 1), (SPixel{255, 127, 0}));
    // The complement is computed as an int, so the cast back to BYTE is needed: 11 becomes 244.
    EXPECT_EQ(GetPixel(dib, 0, 0), (SPixel{BYTE(~before[0]), BYTE(~before[1]), BYTE(~before[2])}));

    EXPECT_TRUE(Invert(&dib));
    EXPECT_EQ(Bytes(dib), before);
}

TEST(PointFilters, OnePixelWideImageChangesThePixelNotThePadding)
{
    for (const auto& filter : kPointFilters) {
        SCOPED_TRACE(filter.pszName);
        CDib dib = PatternImage(1, 4);  // 3 bytes and 1 padding byte per row
        const auto before = Bytes(dib);
        EXPECT_TRUE(filter.pfn(&dib));
        const auto after = Bytes(dib);
        for (std::size_t y = 0; y < 4; ++y) {
            // A row takes 4 bytes, so row y starts at 4 * y and its padding is at 4 * y + 3. The
            // pixel is compared as a whole because graying may leave one of its channels at its
            // old value.
            EXPECT_NE(std::vector<BYTE>(&after[4 * y], &after[4 * y + 3]),
                      std::vector<BYTE>(&before[4 * y], &before[4 * y + 3]));
            EXPECT_EQ(after[4 * y + 3], before[4 * y + 3]) << "padding of row " << y;
        }
    }
}

TEST(ApplyFilter, RunsTheFilterOfEachCode)
{
    for (const SFilterInfo& filter : FilterTable()) {
        SCOPED_TRACE(filter.pszName);
        CDib dibApplied = PatternImage(9, 6);
        CDib dibDirect = dibApplied;
        ApplyFilter(&dibApplied, filter.nCode);
        EXPECT_TRUE(filter.pfnFilter(&dibDirect));
        EXPECT_EQ(Bytes(dibApplied), Bytes(dibDirect));
        // Without this check, two calls that both did nothing would pass the comparison above.
        EXPECT_NE(Bytes(dibApplied), Bytes(PatternImage(9, 6)));
    }
}

// The program's codes select the filters their names say, checked against the plain definitions.
TEST(ApplyFilter, EachCodeSelectsItsFilter)
{
    using Oracle = void (*)(CDib*);
    // The reference functions do not go through the filter table, so a table entry with the wrong
    // function is caught here, though RunsTheFilterOfEachCode would accept it.
    const struct {
        int nCode;
        Oracle pfnOracle;
    } kCases[] = {
        {FILTER_GRAYSCALE, &filtertest::OracleGray},
        {FILTER_INVERT, &filtertest::OracleInvert},
        {FILTER_DILATION, [](CDib* p) { filtertest::OracleWindow(p, filtertest::EWindow::Max); }},
        {FILTER_EROSION, [](CDib* p) { filtertest::OracleWindow(p, filtertest::EWindow::Min); }},
        {FILTER_MEDIAN, [](CDib* p) { filtertest::OracleWindow(p, filtertest::EWindow::Median); }},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.nCode);
        CDib dib = PatternImage(9, 6);
        CDib dibExpected = dib;
        ApplyFilter(&dib, c.nCode);
        c.pfnOracle(&dibExpected);
        EXPECT_EQ(Bytes(dib), Bytes(dibExpected));
    }
}

TEST(ApplyFilter, NoneAndUnknownCodesChangeNothing)
{
    for (int nCode : {FILTER_NONE, CodeWithoutFilter(), -1, 1000}) {
        CDib dib = PatternImage(9, 6);
        const auto before = Bytes(dib);
        ApplyFilter(&dib, nCode);
        EXPECT_EQ(Bytes(dib), before) << "code " << nCode;
    }
}

TEST(WindowFilters, ImagesBelowThreePixelsComeBackUnchanged)
{
    // Each size has a side shorter than 3, so no pixel has a full 3x3 window. Returning TRUE with
    // no change is the expected result, not a failure.
    const struct {
        DWORD nWidth, nHeight;
    } kSizes[] = {{1, 1}, {2, 2}, {1, 9}, {2, 9}, {9, 1}, {9, 2}, {70, 2}};
    for (const auto& filter : kWindowFilters) {
        for (const auto& size : kSizes) {
            SCOPED_TRACE(testing::Message() << filter.pszName << " " << size.nWidth << "x" << size.nHeight);
            CDib dib = PatternImage(size.nWidth, size.nHeight);
            const auto before = Bytes(dib);
            EXPECT_TRUE(filter.pfn(&dib));
            EXPECT_EQ(Bytes(dib), before);
        }
    }
}

TEST(WindowFilters, OnAThreeByThreeImageOnlyTheCentreChanges)
{
    // Per channel the nine values are distinct and shuffled differently.
    const BYTE kBlue[9] = {90, 10, 80, 20, 70, 30, 60, 40, 50};
    const BYTE kGreen[9] = {5, 250, 6, 249, 7, 248, 8, 247, 9};
    // Red has ties: sorted it is 1, 2, 33, 33, 33, 33, 100, 100, 200, so the fifth value, the
    // median, is 33.
    const BYTE kRed[9] = {33, 33, 200, 1, 33, 100, 100, 2, 33};
    const struct {
        FilterFn pfn;
        SPixel centre;
    } kCases[] = {
        {&Dilation, {90, 250, 200}},
        {&Erosion, {10, 5, 1}},
        {&Median, {50, 9, 33}},
    };
    for (const auto& c : kCases) {
        CDib dib = MakeImage(3, 3);
        for (DWORD i = 0; i < 9; ++i)
            SetPixel(dib, i % 3, i / 3, {kBlue[i], kGreen[i], kRed[i]});
        // Starting from the source bytes and replacing just the centre makes the comparison also
        // check the eight border pixels and the padding.
        auto expected = Bytes(dib);
        BYTE* pCentre = &expected[12 + 3];  // row 1 of 12 bytes, pixel 1
        pCentre[0] = c.centre.b0;
        pCentre[1] = c.centre.b1;
        pCentre[2] = c.centre.b2;

        EXPECT_TRUE(c.pfn(&dib));
        EXPECT_EQ(Bytes(dib), expected);
    }
}

TEST(WindowFilters, SingleBrightPixel)
{
    const DWORD kSide = 7, kAt = 3;
    const SPixel kWhite{255, 255, 255}, kBlack{0, 0, 0};
    for (const auto& filter : kWindowFilters) {
        SCOPED_TRACE(filter.pszName);
        CDib dib = MakeImage(kSide, kSide);
        SetPixel(dib, kAt, kAt, kWhite);
        EXPECT_TRUE(filter.pfn(&dib));
        for (DWORD y = 0; y < kSide; ++y) {
            for (DWORD x = 0; x < kSide; ++x) {
                // True for x and y from 2 to 4, the nine pixels whose window holds the bright one.
                // Erosion and median leave black everywhere, since at most one of nine values is
                // bright.
                const bool bInSquare = x + 1 >= kAt && x <= kAt + 1 && y + 1 >= kAt && y <= kAt + 1;
                const bool bBright = filter.pfn == &Dilation && bInSquare;
                EXPECT_EQ(GetPixel(dib, x, y), bBright ? kWhite : kBlack) << x << "," << y;
            }
        }
        if (filter.pfn == &Dilation) {  // its left neighbour is bright now, but outputs never feed outputs
            // If the filter read its own output, the new white at (4, 3) would spread to (5, 3).
            EXPECT_EQ(GetPixel(dib, kAt + 2, kAt), kBlack);
        }
    }
}

TEST(WindowFilters, ChannelsNeverMix)
{
    CDib dib = MakeImage(5, 5);
    for (DWORD y = 0; y < 5; ++y)
        for (DWORD x = 0; x < 5; ++x)
            SetPixel(dib, x, y, {0, 255, BYTE(40 * x)});
    // The window of (2, 2) covers columns 1 to 3, so its red is 40 * 3 = 120 and its blue stays 0.
    // The window of (3, 2) reaches column 4: blue becomes 200 from this pixel, and red 160 from
    // the rows above and below it.
    SetPixel(dib, 4, 2, {200, 255, 0});  // outside the window of (2, 2)
    EXPECT_TRUE(Dilation(&dib));
    EXPECT_EQ(GetPixel(dib, 2, 2), (SPixel{0, 255, 120}));
    EXPECT_EQ(GetPixel(dib, 3, 2), (SPixel{200, 255, 160}));
}

TEST(Median, MiddleOfNineInAnyArrangement)
{
    std::mt19937 rng(7);
    std::vector<BYTE> decades(9);
    std::iota(decades.begin(), decades.end(), BYTE(1));
    for (auto& v : decades)
        v = BYTE(v * 10);
    // Five against four is the tightest majority: the fifth of the sorted values is 255 here and 0
    // in the next set.
    const std::vector<BYTE> fiveBright = {255, 255, 255, 255, 255, 0, 0, 0, 0};
    const std::vector<BYTE> fourBright = {255, 255, 255, 255, 0, 0, 0, 0, 0};
    const struct {
        std::vector<BYTE> values;
        BYTE nMedian;
    } kCases[] = {{decades, 50}, {fiveBright, 255}, {fourBright, 0}};
    for (const auto& c : kCases) {
        for (int nRound = 0; nRound < 20; ++nRound) {
            std::vector<BYTE> blue = c.values, green = c.values, red = c.values;
            // Shuffling the channels separately gives them different arrangements of the same
            // values, so all three must still reach the same median.
            std::shuffle(blue.begin(), blue.end(), rng);
            std::shuffle(green.begin(), green.end(), rng);
            std::shuffle(red.begin(), red.end(), rng);
            CDib dib = MakeImage(3, 3);
            for (DWORD i = 0; i < 9; ++i)
                SetPixel(dib, i % 3, i / 3, {blue[i], green[i], red[i]});
            EXPECT_TRUE(Median(&dib));
            EXPECT_EQ(GetPixel(dib, 1, 1), (SPixel{c.nMedian, c.nMedian, c.nMedian}));
        }
    }
}

TEST(Helpers, UpdateMaxAndUpdateMin)
{
    const struct {
        BYTE nStart, v, nMax, nMin;
    } kCases[] = {{10, 20, 20, 10}, {20, 10, 20, 10}, {7, 7, 7, 7}, {0, 255, 255, 0}, {255, 0, 255, 0}};
    for (const auto& c : kCases) {
        BYTE nMax = c.nStart, nMin = c.nStart;
        UpdateMax(&nMax, c.v);
        UpdateMin(&nMin, c.v);
        EXPECT_EQ(nMax, c.nMax);
        EXPECT_EQ(nMin, c.nMin);
    }
}

TEST(Helpers, SortNineSortsAscending)
{
    std::mt19937 rng(11);
    std::uniform_int_distribution<int> byteOf(0, 255), fewValues(0, 3);
    for (int nRound = 0; nRound < 500; ++nRound) {
        BYTE a[9];
        // Even rounds draw from 0, 85, 170 and 255, so nine values must contain repeats; odd
        // rounds use the full byte range.
        for (BYTE& v : a)
            v = BYTE(nRound % 2 ? byteOf(rng) : fewValues(rng) * 85);
        // The copy has to come before SortNine, which sorts the array in place.
        std::vector<BYTE> expected(a, a + 9);
        std::sort(expected.begin(), expected.end());
        SortNine(a);
        EXPECT_EQ(std::vector<BYTE>(a, a + 9), expected);
    }
}

TEST(Filters, ImagesThatAreNotTwentyFourBitAreLeftAlone)
{
    for (WORD nBitCount : {WORD(8), WORD(32)}) {
        for (const SFilterInfo& filter : FilterTable()) {
            if (filter.pfnFilter == &Median)
                continue;  // asserts in a debug build; see the death test
            SCOPED_TRACE(testing::Message() << filter.pszName << " " << nBitCount << " bits");
            CDib dib = MakeImage(6, 5, nBitCount);
            std::fill(dib.GetBits(), dib.GetBits() + dib.GetLineWidth() * 5, BYTE(0x5A));
            const auto before = Bytes(dib);
            // A wrong bit depth is reported as FALSE, unlike an image that is too small, which
            // returns TRUE.
            EXPECT_FALSE(filter.pfnFilter(&dib));
            EXPECT_EQ(Bytes(dib), before);
        }
    }
}

TEST(FiltersDeathTest, MedianAssertsATwentyFourBitImage)
{
    CDib dib = MakeImage(6, 5, 8);
    const auto before = Bytes(dib);
    // In a debug build the statement runs in a child process that must die with this message. With
    // NDEBUG it runs here, so the inner check needs FALSE and the next line proves the image
    // untouched.
    EXPECT_DEBUG_DEATH(EXPECT_FALSE(Median(&dib)), "filters: pDst->GetBitCount\\(\\)==24");
    EXPECT_EQ(Bytes(dib), before);
}

TEST(FiltersDeathTest, AnEmptyImageIsACallerError)
{
    for (const SFilterInfo& filter : FilterTable()) {
        CDib dib;
        // With NDEBUG the filter really runs on the empty image; its result is ignored, but it
        // must return and leave the image empty.
        EXPECT_DEBUG_DEATH(filter.pfnFilter(&dib), "dib: !IsEmpty\\(\\)") << filter.pszName;
        EXPECT_TRUE(dib.IsEmpty());
    }
}

} // namespace
