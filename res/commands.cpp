/*
 * Gathers the program's commands into one constant table at compile time and answers lookups from
 * it. The hand-written entries are copied first, then one entry for each filter command, so both
 * sources end up in the same form. CommandTable gives a view of the whole table and FindCommand a
 * pointer to one entry; both refer to static data, so callers own and free nothing.
 */
#include "res/commands.h"

#include <array>
#include <cstddef>

#include "res/filtercommands.h"
#include "res/resource.h"

namespace {

// The # operator takes its argument unexpanded, so the symbol keeps its spelling even where an id
// is itself a macro.
#define MENDO_COMMAND(id, owner) {id, #id, CommandOwner::owner}

// The commands but the filters', which their entries in filtercommands.h give.
constexpr CommandInfo g_arrOwnCommands[] = {
    MENDO_COMMAND(ID_FILE_NEW, Framework),
    MENDO_COMMAND(ID_FILE_OPEN, View),
    MENDO_COMMAND(ID_FILE_SAVE, View),
    MENDO_COMMAND(ID_APP_EXIT, Framework),
    MENDO_COMMAND(ID_EDIT_PLAY, View),
    MENDO_COMMAND(ID_EDIT_STOP, View),
    MENDO_COMMAND(ID_EDIT_PREVIOUS, View),
    MENDO_COMMAND(ID_EDIT_NEXT, View),
    MENDO_COMMAND(ID_EDIT_REPEAT, View),
    MENDO_COMMAND(ID_VIEW_TOOLBAR, Framework),
    MENDO_COMMAND(ID_VIEW_VIDEOTOOLBAR, MainFrame),
    MENDO_COMMAND(ID_VIEW_STATUS_BAR, Framework),
    MENDO_COMMAND(ID_VIDEO_FRAMERATE, View),
    MENDO_COMMAND(ID_APP_ABOUT, Application),
    MENDO_COMMAND(ID_VIDEO_PLAY, View),
    MENDO_COMMAND(ID_VIDEO_STOP, View),
    MENDO_COMMAND(ID_VIDEO_PREVIOUS, View),
    MENDO_COMMAND(ID_VIDEO_NEXT, View),
    MENDO_COMMAND(ID_VIDEO_REPEAT, View),
    MENDO_COMMAND(ID_EDIT_COPY, Nobody),
    MENDO_COMMAND(ID_EDIT_CUT, Nobody),
    MENDO_COMMAND(ID_EDIT_PASTE, Nobody),
    MENDO_COMMAND(ID_EDIT_UNDO, Nobody),
    MENDO_COMMAND(ID_NEXT_PANE, Nobody),
    MENDO_COMMAND(ID_PREV_PANE, Nobody),
};

#undef MENDO_COMMAND

// The view carries out every filter's command.
constexpr auto g_arrCommands = [] {
    std::array<CommandInfo, std::size(g_arrOwnCommands) + std::size(kFilterCommands)> arrCommands{};
    std::size_t n = 0;
    for (const CommandInfo& command : g_arrOwnCommands)
        arrCommands[n++] = command;
    // n carries on from the first loop, so the filters follow the other commands.
    for (const SFilterCommand& command : kFilterCommands)
        arrCommands[n++] = {command.nCommandID, command.pszSymbol, CommandOwner::View};
    return arrCommands;
}();

} // namespace

std::span<const CommandInfo> CommandTable() { return g_arrCommands; }

const CommandInfo* FindCommand(UINT nID)
{
    // A linear scan, because the table is in no order of number.
    for (const CommandInfo& command : g_arrCommands)
        if (command.nID == nID)
            return &command;
    return nullptr;
}
