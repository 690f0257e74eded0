// Every kernel table this CPU can run, on random images of every width from 1 to 70 and several
// heights, against the straightforward filters, byte for byte, padding included.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "filters/filters.h"
#include "filters/filtertable.h"
#include "filters/rowkernels.h"
#include "testimage.h"

namespace {

using filtertest::Bytes;
using filtertest::EWindow;
using filtertest::MakeImage;

constexpr DWORD kMaxWidth = 70;
// The median makes its rows in pairs: 3 to 6 rows leave one, a pair, a pair and one, two pairs
// inside the border; 9 leaves three pairs and one.
constexpr DWORD kHeights[] = {1, 2, 3, 4, 5, 6, 9};

// The straightforward filter of a row of the filter table.
void RunOracle(int nFilter, CDib* pDib)
{
    switch (nFilter) {
    case FILTER_GRAYSCALE: filtertest::OracleGray(pDib); break;
    case FILTER_INVERT: filtertest::OracleInvert(pDib); break;
    case FILTER_DILATION: filtertest::OracleWindow(pDib, EWindow::Max); break;
    case FILTER_EROSION: filtertest::OracleWindow(pDib, EWindow::Min); break;
    case FILTER_MEDIAN: filtertest::OracleWindow(pDib, EWindow::Median); break;
    default: FAIL() << "no straightforward filter for the row of code " << nFilter;
    }
}

// Uniform bytes, or a few values only, so that windows hold many ties.
CDib RandomImage(std::mt19937& rng, DWORD nWidth, DWORD nHeight, bool bFewValues)
{
    CDib dib = MakeImage(nWidth, nHeight);
    std::uniform_int_distribution<int> byteOf(0, 255), fewOf(0, 3);
    BYTE* p = dib.GetBits();
    for (std::size_t i = 0; i < std::size_t(dib.GetLineWidth()) * nHeight; ++i)
        p[i] = BYTE(bFewValues ? fewOf(rng) * 85 : byteOf(rng));
    return dib;
}

// Where two byte blocks first differ, as row, byte in row.
std::string FirstDifference(const std::vector<BYTE>& a, const std::vector<BYTE>& b, DWORD nLineWidth)
{
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i)
        if (a[i] != b[i])
            return "row " + std::to_string(i / nLineWidth) + " byte " + std::to_string(i % nLineWidth) + ": " +
                   std::to_string(a[i]) + " instead of " + std::to_string(b[i]);
    return "sizes differ";
}

TEST(FilterKernels, MatchTheStraightforwardFiltersOnEveryWidth)
{
    std::mt19937 rng(2024);
    for (const filters::SKernels* pKernels : filters::AvailableKernels()) {
        for (const SFilterInfo& filter : FilterTable()) {
            for (DWORD nHeight : kHeights) {
                for (DWORD nWidth = 1; nWidth <= kMaxWidth; ++nWidth) {
                    const CDib dibSource = RandomImage(rng, nWidth, nHeight, nWidth % 3 == 0);
                    CDib dibFast = dibSource;
                    CDib dibOracle = dibSource;
                    RunOracle(filter.nCode, &dibOracle);
                    // The row's kernels in this table.
                    ASSERT_TRUE(filters::RunKernels(&dibFast, pKernels->Of(filter)));
                    const auto fast = Bytes(dibFast), oracle = Bytes(dibOracle);
                    ASSERT_EQ(fast, oracle) << pKernels->pszName << " " << filter.pszName << " on " << nWidth << "x"
                                            << nHeight << ", " << FirstDifference(fast, oracle, dibSource.GetLineWidth());
                }
            }
        }
    }
}

TEST(FilterKernels, PublicFiltersUseAMatchingTable)
{
    std::mt19937 rng(99);
    for (const SFilterInfo& filter : FilterTable()) {
        // 161 pixels: whole vector steps and a tail in every row, with 1 padding byte.
        const CDib dibSource = RandomImage(rng, 161, 13, false);
        CDib dibFast = dibSource;
        CDib dibOracle = dibSource;
        RunOracle(filter.nCode, &dibOracle);
        EXPECT_TRUE(filter.pfnFilter(&dibFast));
        EXPECT_EQ(Bytes(dibFast), Bytes(dibOracle)) << filter.pszName;
    }
}

TEST(FilterKernels, TheFastestTableIsActive)
{
    EXPECT_EQ(&filters::ActiveKernels(), filters::AvailableKernels().back());
#if MENDO_FILTERS_X86
    EXPECT_GE(filters::AvailableKernels().size(), 2u) << "SSE2 is always there on x86-64";
#endif
}

} // namespace
