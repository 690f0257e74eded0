// The view's filter commands, each mapped onto its row of the filter table (filters/filtertable.h)
// by the row's code. The filters know nothing of commands; the texts the program shows for each
// (menu item, status bar prompt) are resources here, under the command's id.
#pragma once

#include <algorithm>
#include <iterator>

#include "filters/filtertable.h"
#include "res/resource.h"

struct SFilterCommand {
    UINT nCommandID;  // the view's command that selects it
    int nFilter;      // the code of its row in the filter table
};

inline constexpr SFilterCommand kFilterCommands[] = {
    {ID_FILTERS_GRAYSCALE, FILTER_GRAYSCALE}, {ID_FILTERS_INVERT, FILTER_INVERT},
    {ID_FILTERS_DILATION, FILTER_DILATION},   {ID_FILTERS_EROSION, FILTER_EROSION},
    {ID_FILTERS_MEDIAN, FILTER_MEDIAN},
};

// The row a command selects; nullptr when the id is no filter's command.
inline constexpr const SFilterInfo* FindFilterByCommand(UINT nID)
{
    for (const SFilterCommand& command : kFilterCommands)
        if (command.nCommandID == nID)
            return FindFilterByCode(command.nFilter);
    return nullptr;
}

// The command that selects a row's filter; 0 when none does.
inline constexpr UINT CommandOfFilter(const SFilterInfo& filter)
{
    for (const SFilterCommand& command : kFilterCommands)
        if (command.nFilter == filter.nCode)
            return command.nCommandID;
    return 0;
}

// The command ids of the filters span this range; the view handles the range as one entry of its
// command map, so no command of another kind may have an id inside it.
inline constexpr UINT kFirstFilterCommand =
    std::min_element(std::begin(kFilterCommands), std::end(kFilterCommands),
                     [](const SFilterCommand& a, const SFilterCommand& b) { return a.nCommandID < b.nCommandID; })
        ->nCommandID;
inline constexpr UINT kLastFilterCommand =
    std::max_element(std::begin(kFilterCommands), std::end(kFilterCommands),
                     [](const SFilterCommand& a, const SFilterCommand& b) { return a.nCommandID < b.nCommandID; })
        ->nCommandID;

namespace res::detail {
// Every row of the filter table has exactly one command, and every command one row.
constexpr bool EveryFilterHasOneCommand()
{
    if (std::size(kFilterCommands) != FilterTable().size())
        return false;
    for (const SFilterInfo& filter : FilterTable()) {
        int nCommands = 0;
        for (const SFilterCommand& command : kFilterCommands)
            nCommands += command.nFilter == filter.nCode;
        if (nCommands != 1)
            return false;
    }
    for (std::size_t i = 0; i < std::size(kFilterCommands); ++i) {
        if (kFilterCommands[i].nCommandID == 0)
            return false;
        for (std::size_t j = i + 1; j < std::size(kFilterCommands); ++j)
            if (kFilterCommands[i].nCommandID == kFilterCommands[j].nCommandID)
                return false;
    }
    return true;
}
} // namespace res::detail

static_assert(res::detail::EveryFilterHasOneCommand(),
              "every filter of the table has its own command, and every filter command a filter");
