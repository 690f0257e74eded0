// The view's filter commands, each mapped onto its row of the filter table (filters/filtertable.h)
// by the row's code, with everything the program's resources hold for it: its id's name, its item
// in the Filters menu and its status bar prompt. The menu (menu.cpp), the string table
// (strings.cpp) and the command set (commands.cpp) take the filters' entries from here, so a
// filter's resources are its id in resource.h and its line below. The filters know nothing of
// commands.
#pragma once

#include <algorithm>
#include <iterator>

#include "filters/filtertable.h"
#include "res/resource.h"

struct SFilterCommand {
    UINT nCommandID;          // the view's command that selects it
    const char* pszSymbol;    // the id's name, for the command set
    int nFilter;              // the code of its row in the filter table
    const char* pszMenuText;  // its item in Video > Filters
    const char* pszPrompt;    // its status bar prompt
};

#define MENDO_FILTER_COMMAND(id, code, menu, prompt) {id, #id, code, menu, prompt}

// In the order of the filter table's rows, which is the order of the Filters menu.
inline constexpr SFilterCommand kFilterCommands[] = {
    MENDO_FILTER_COMMAND(ID_FILTERS_GRAYSCALE, FILTER_GRAYSCALE, "Gray Scale", "Image gray scale"),
    MENDO_FILTER_COMMAND(ID_FILTERS_INVERT, FILTER_INVERT, "Invert", "Image invert"),
    MENDO_FILTER_COMMAND(ID_FILTERS_DILATION, FILTER_DILATION, "Dilation", "3x3 Image dilation"),
    MENDO_FILTER_COMMAND(ID_FILTERS_EROSION, FILTER_EROSION, "Erosion", "3x3 Image erosion"),
    MENDO_FILTER_COMMAND(ID_FILTERS_MEDIAN, FILTER_MEDIAN, "Median", "3x3 Image median"),
};

#undef MENDO_FILTER_COMMAND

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
// Every row of the filter table has exactly one command, and every command one row, in the
// table's order.
constexpr bool EveryFilterHasOneCommand()
{
    if (std::size(kFilterCommands) != FilterTable().size())
        return false;
    for (std::size_t i = 0; i < std::size(kFilterCommands); ++i)
        if (kFilterCommands[i].nFilter != FilterTable()[i].nCode)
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
              "every filter of the table has its own command, in the table's order, and every filter command a filter");
