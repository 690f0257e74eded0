// Menu 128, the main frame's menu bar. The text after a tab is the shortcut shown beside an
// item; what a key does is decided by the accelerator table alone.
#include <array>
#include <cstddef>
#include <utility>

#include "res/filtercommands.h"
#include "res/resource.h"
#include "res/winres.h"

namespace {

constexpr MenuItemResource Item(const char* pszText, UINT nID) { return {MF_STRING, nID, pszText, nullptr, 0}; }

constexpr MenuItemResource Separator() { return {MF_SEPARATOR, 0, nullptr, nullptr, 0}; }

// N is deduced from the array, so the entry count follows the list. Only a pointer to the entries
// is kept, so the array must have static storage and be defined before the popup that uses it.
template <std::size_t N>
constexpr MenuItemResource Popup(const char* pszText, const MenuItemResource (&arrItems)[N])
{
    return {MF_POPUP, 0, pszText, arrItems, N};
}

// The filter items are built as a std::array, which does not convert to the built-in array the
// other overload takes.
template <std::size_t N>
constexpr MenuItemResource Popup(const char* pszText, const std::array<MenuItemResource, N>& arrItems)
{
    return {MF_POPUP, 0, pszText, arrItems.data(), N};
}

constexpr MenuItemResource g_arrFile[] = {
    Item("&Open...\tCtrl+O", ID_FILE_OPEN),
    Item("&Save...\tCtrl+S", ID_FILE_SAVE),
    Separator(),
    Item("E&xit", ID_APP_EXIT),
};

// Each mnemonic is the letter of the item's Ctrl shortcut, such as T for Stop. The shortcut text
// is written by hand, so a changed key must be changed here and in the accelerator table.
constexpr MenuItemResource g_arrEdit[] = {
    Item("&Play\tCtrl+P", ID_EDIT_PLAY),
    Item("S&top\tCtrl+T", ID_EDIT_STOP),
    Item("Prev&ious\tCtrl+I", ID_EDIT_PREVIOUS),
    Item("N&ext\tCtrl+E", ID_EDIT_NEXT),
    Item("&Repeat\tCtrl+R", ID_EDIT_REPEAT),
};

constexpr MenuItemResource g_arrView[] = {
    Item("&Toolbar", ID_VIEW_TOOLBAR),
    Item("Video Tool&bar", ID_VIEW_VIDEOTOOLBAR),
    Item("&Status Bar", ID_VIEW_STATUS_BAR),
};

// One item a filter, from its command's entry.
template <std::size_t... n>
constexpr std::array<MenuItemResource, sizeof...(n)> FilterItems(std::index_sequence<n...>)
{
    // Expands to one Item per index, in the order of kFilterCommands: index 0 gives "Gray Scale"
    // with command 32782.
    return {Item(kFilterCommands[n].pszMenuText, kFilterCommands[n].nCommandID)...};
}
constexpr auto g_arrFilters = FilterItems(std::make_index_sequence<std::size(kFilterCommands)>{});

constexpr MenuItemResource g_arrVideo[] = {
    Item("Frame Rate...", ID_VIDEO_FRAMERATE),
    Popup("Filters", g_arrFilters),
};

constexpr MenuItemResource g_arrHelp[] = {
    Item("&About Mendo...", ID_APP_ABOUT),
};

// Video takes D as its mnemonic because View already has V.
constexpr MenuItemResource g_arrMenuBar[] = {
    Popup("&File", g_arrFile),
    Popup("&Edit", g_arrEdit),
    Popup("&View", g_arrView),
    Popup("Vi&deo", g_arrVideo),
    Popup("&Help", g_arrHelp),
};

constexpr MenuResource g_menuMain = {IDR_MAINFRAME, g_arrMenuBar};

} // namespace

const MenuResource* FindMenuResource(UINT nID) { return nID == g_menuMain.nID ? &g_menuMain : nullptr; }
