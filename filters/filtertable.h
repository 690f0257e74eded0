// The filters the program offers, one row each, in the order of the Filters menu.
//
// Everything that lists the filters reads this table: ApplyFilter's dispatch, mendo-batch's names
// and help, and the program's resources, which map the view's filter commands onto the rows
// with the texts the user sees (menu item, status bar prompt) in res/filtercommands.h.
//
// Each instruction set's kernel table is made from these rows, in their order: row i's kernels
// are those rowkernels_impl.h gives for row i's code (CKernelsOf), so a filter's kernels are
// reached from its row alone. A new filter is a row here, its code and function in filters.h and
// filters.cpp, its kernels with their CKernelsOf in rowkernels_impl.h, its command id in
// res/resource.h and its line (menu item, prompt) in res/filtercommands.h, and its line in the
// manual pages.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

#include "filters/filters.h"

struct SFilterInfo {
    int nCode;                 // the value of g_nFilter that selects it; never FILTER_NONE
    const char* pszName;       // mendo-batch's name for it
    const char* pszHelp;       // what mendo-batch's help says of it
    BOOL (*pfnFilter)(CDib*);  // the filter itself, with the kernels of this CPU
};

inline constexpr SFilterInfo kFilterTable[] = {
    {FILTER_GRAYSCALE, "gray", "gray scale: each pixel's luma in all three channels", &GrayScale},
    {FILTER_INVERT, "invert", "colour inversion: each byte b becomes 255 - b", &Invert},
    {FILTER_DILATION, "dilation", "3x3 dilation: the largest value of each window", &Dilation},
    {FILTER_EROSION, "erosion", "3x3 erosion: the smallest value of each window", &Erosion},
    {FILTER_MEDIAN, "median", "3x3 median: the middle value of each window", &Median},
};

// mendo-batch's name for FILTER_NONE, its default.
inline constexpr std::string_view kNoFilterName = "none";

inline constexpr std::span<const SFilterInfo> FilterTable() { return kFilterTable; }

// Where a row of the table lies in it: the index of its kernels in every instruction set's table.
inline constexpr std::size_t RowIndex(const SFilterInfo& filter) { return std::size_t(&filter - kFilterTable); }

// The row of a code or a mendo-batch name; nullptr when no filter has it.
inline constexpr const SFilterInfo* FindFilterByCode(int nCode)
{
    for (const SFilterInfo& filter : kFilterTable)
        if (filter.nCode == nCode)
            return &filter;
    return nullptr;
}

inline constexpr const SFilterInfo* FindFilterByName(std::string_view name)
{
    for (const SFilterInfo& filter : kFilterTable)
        if (name == filter.pszName)
            return &filter;
    return nullptr;
}

namespace filters::detail {
constexpr bool RowsAreDistinct()
{
    for (std::size_t i = 0; i < std::size(kFilterTable); ++i) {
        const SFilterInfo& a = kFilterTable[i];
        if (a.nCode == FILTER_NONE || std::string_view(a.pszName) == kNoFilterName)
            return false;
        for (std::size_t j = i + 1; j < std::size(kFilterTable); ++j) {
            const SFilterInfo& b = kFilterTable[j];
            if (a.nCode == b.nCode || std::string_view(a.pszName) == b.pszName)
                return false;
        }
    }
    return true;
}
} // namespace filters::detail

static_assert(filters::detail::RowsAreDistinct(),
              "every filter has its own code and name, none of them the no-filter one");
