/*
 * Checks that the main menu, the accelerator table, the toolbars, the command table and the filter
 * table agree with one another. Small helpers turn the resources into flat lists: the menu becomes
 * rows with a depth, and menu and toolbars also become plain lists of command ids. The tests
 * compare these lists with fixed tables or look up their ids in the command table and the string
 * resources. The filter items are derived from the filter table at run time, so the expected menu
 * grows with it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <set>
#include <string>
#include <vector>

#include "filters/filtertable.h"
#include "res/commands.h"
#include "res/filtercommands.h"
#include "res/resource.h"
#include "res/winres.h"

namespace {

// A menu read depth first: popups have no id, separators no text.
struct FlatItem {
    // 0 for the popups of the menu bar, 1 for their entries, 2 for the items inside Filters.
    int nDepth;
    std::string strText;
    UINT nID;
    // Memberwise equality lets std::find locate the Filters popup by depth, text and id together.
    bool operator==(const FlatItem&) const = default;
};

// Appends a popup before its own items and goes one level deeper for them, so &File at depth 0 is
// followed by its four entries at depth 1. It adds to arrOut without clearing it, which the
// recursion depends on.
void Flatten(std::span<const MenuItemResource> items, int nDepth, std::vector<FlatItem>& arrOut)
{
    for (const MenuItemResource& item : items) {
        // A separator has no text, so "-" stands in for it and the row can still be compared as a
        // string.
        arrOut.push_back({nDepth, item.pszText ? item.pszText : "-", item.nID});
        if (item.IsPopup())
            Flatten(item.Items(), nDepth + 1, arrOut);
    }
}

std::vector<FlatItem> MainMenu()
{
    const MenuResource* pMenu = FindMenuResource(IDR_MAINFRAME);
    std::vector<FlatItem> arrItems;
    // Without the menu the list stays empty, and the tests that compare it fail on its size or
    // contents instead of reading through null.
    if (pMenu)
        Flatten(pMenu->popups, 0, arrItems);
    return arrItems;
}

std::vector<UINT> MenuCommands()
{
    std::vector<UINT> arrIDs;
    // Id 0 marks popups and separators, which send no command.
    for (const FlatItem& item : MainMenu())
        if (item.nID != 0)
            arrIDs.push_back(item.nID);
    return arrIDs;
}

// The span only views the table's entries and owns nothing; a missing table gives an empty span.
std::span<const ACCEL> MainAccelerators()
{
    const AcceleratorTableResource* pTable = FindAcceleratorTable(IDR_MAINFRAME);
    return pTable ? pTable->entries : std::span<const ACCEL>();
}

std::vector<UINT> ToolBarCommands()
{
    std::vector<UINT> arrIDs;
    // Buttons of both bars go into one list, main bar first. A bar that is not found adds nothing,
    // and an id on both bars appears twice.
    for (UINT nBar : {IDR_MAINFRAME, IDR_VIDEOTOOLBAR})
        if (const ToolBarResource* pBar = FindToolBarResource(nBar))
            for (UINT nID : pBar->buttons)
                if (nID != ID_SEPARATOR)
                    arrIDs.push_back(nID);
    return arrIDs;
}

TEST(Menu, TextsIdsAndOrder)
{
    const std::vector<FlatItem> arrBesideFilters = {
        {0, "&File", 0},
        {1, "&Open...\tCtrl+O", ID_FILE_OPEN},
        {1, "&Save...\tCtrl+S", ID_FILE_SAVE},
        {1, "-", 0},
        {1, "E&xit", ID_APP_EXIT},
        {0, "&Edit", 0},
        {1, "&Play\tCtrl+P", ID_EDIT_PLAY},
        {1, "S&top\tCtrl+T", ID_EDIT_STOP},
        {1, "Prev&ious\tCtrl+I", ID_EDIT_PREVIOUS},
        {1, "N&ext\tCtrl+E", ID_EDIT_NEXT},
        {1, "&Repeat\tCtrl+R", ID_EDIT_REPEAT},
        {0, "&View", 0},
        {1, "&Toolbar", ID_VIEW_TOOLBAR},
        {1, "Video Tool&bar", ID_VIEW_VIDEOTOOLBAR},
        {1, "&Status Bar", ID_VIEW_STATUS_BAR},
        {0, "Vi&deo", 0},
        {1, "Frame Rate...", ID_VIDEO_FRAMERATE},
        {1, "Filters", 0},
        {0, "&Help", 0},
        {1, "&About Mendo...", ID_APP_ABOUT},
    };
    // The Filters popup holds the filter table's commands in its order; the items of the
    // program's own filters have these texts, and every item some text.
    const struct {
        UINT nID;
        const char* pszText;
    } kFilterTexts[] = {
        {ID_FILTERS_GRAYSCALE, "Gray Scale"}, {ID_FILTERS_INVERT, "Invert"}, {ID_FILTERS_DILATION, "Dilation"},
        {ID_FILTERS_EROSION, "Erosion"},      {ID_FILTERS_MEDIAN, "Median"},
    };
    const std::vector<FlatItem> arrActual = MainMenu();
    std::vector<FlatItem> arrExpected = arrBesideFilters;
    // The filter rows are collected in a separate vector first, because inserting into arrExpected
    // invalidates this iterator.
    const auto itFilters = std::find(arrExpected.begin(), arrExpected.end(), FlatItem{1, "Filters", 0});
    ASSERT_NE(itFilters, arrExpected.end());
    std::vector<FlatItem> arrFilterItems;
    for (const SFilterInfo& filter : FilterTable()) {
        const auto itText = std::find_if(std::begin(kFilterTexts), std::end(kFilterTexts),
                                         [&](const auto& text) { return text.nID == CommandOfFilter(filter); });
        const auto itActual = std::find_if(arrActual.begin(), arrActual.end(),
                                           [&](const FlatItem& item) { return item.nID == CommandOfFilter(filter); });
        // Has to hold before itActual is read below.
        ASSERT_NE(itActual, arrActual.end()) << filter.pszName << " has no menu item";
        EXPECT_FALSE(itActual->strText.empty()) << filter.pszName;
        // A filter without a fixed text takes its expected text from the menu itself. For such a
        // filter the final comparison therefore proves depth, id and position, while the check
        // above proves that the text is not empty.
        arrFilterItems.push_back({2, itText != std::end(kFilterTexts) ? itText->pszText : itActual->strText, CommandOfFilter(filter)});
    }
    // Places the rows right after the Filters popup and before &Help, in the order of the filter
    // table.
    arrExpected.insert(itFilters + 1, arrFilterItems.begin(), arrFilterItems.end());
    ASSERT_EQ(arrActual.size(), arrExpected.size());
    for (std::size_t n = 0; n < arrExpected.size(); ++n) {
        EXPECT_EQ(arrActual[n].nDepth, arrExpected[n].nDepth) << n;
        EXPECT_EQ(arrActual[n].strText, arrExpected[n].strText) << n;
        EXPECT_EQ(arrActual[n].nID, arrExpected[n].nID) << n;
    }
    // This id names a toolbar but no menu, so the lookup must not fall back to another menu.
    EXPECT_EQ(FindMenuResource(IDR_VIDEOTOOLBAR), nullptr);
}

// Within one popup no two entries may share a mnemonic letter, or Alt+letter becomes ambiguous.
void CheckMnemonics(std::span<const MenuItemResource> items)
{
    // Each call starts with an empty set, so the s of &Save in File does not clash with the s of
    // &Status Bar in View.
    std::set<char> setLetters;
    for (const MenuItemResource& item : items) {
        if (item.IsSeparator())
            continue;
        // Inside this helper ASSERT leaves only the current call; the caller carries on with its
        // next item.
        ASSERT_NE(item.pszText, nullptr);
        const std::string strText(item.pszText);
        const auto nAmp = strText.find('&');
        // An entry may do without a mnemonic, as "Frame Rate..." does.
        if (nAmp != std::string::npos) {
            // The ampersand needs a letter behind it, and a second ampersand in the same text is
            // refused.
            ASSERT_LT(nAmp + 1, strText.size()) << strText;
            EXPECT_EQ(strText.find('&', nAmp + 1), std::string::npos) << strText;
            // Mnemonics ignore case, so letters are compared in lower case. The cast is needed
            // because tolower is undefined for negative char values.
            const char chLetter = char(std::tolower(static_cast<unsigned char>(strText[nAmp + 1])));
            EXPECT_TRUE(setLetters.insert(chLetter).second) << strText;
        }
        if (item.IsPopup()) {
            EXPECT_EQ(item.nID, 0u);
            // A popup must hold at least one item, or it would open empty.
            EXPECT_GT(item.Items().size(), 0u);
            CheckMnemonics(item.Items());
        }
    }
}

TEST(Menu, MnemonicsAreUniqueInEachPopup)
{
    const MenuResource* pMenu = FindMenuResource(IDR_MAINFRAME);
    ASSERT_NE(pMenu, nullptr);
    // The menu bar counts as a popup of its own: &File, &Edit, &View, Vi&deo and &Help give f, e,
    // v, d and h.
    CheckMnemonics(pMenu->popups);
}

// Builds the text in the form the menu uses, so FCONTROL with 'O' gives "Ctrl+O". Modifiers come
// in the fixed order Ctrl, Shift, Alt.
std::string KeyText(const ACCEL& accel)
{
    std::string strText;
    if (accel.fVirt & FCONTROL)
        strText += "Ctrl+";
    if (accel.fVirt & FSHIFT)
        strText += "Shift+";
    if (accel.fVirt & FALT)
        strText += "Alt+";
    // Virtual key codes of letters equal their capital ASCII codes. Other keys add nothing, so
    // Ctrl with VK_INSERT gives just "Ctrl+", which matches no shortcut that names a key.
    if (accel.key >= 'A' && accel.key <= 'Z')
        strText += char(accel.key);
    return strText;
}

// A shortcut shown in the menu is only text: it must name a key the accelerator table really
// sends to the same command.
TEST(Menu, ShownShortcutsMatchTheAccelerators)
{
    int nShortcuts = 0;
    for (const FlatItem& item : MainMenu()) {
        const auto nTab = item.strText.find('\t');
        if (nTab == std::string::npos)
            continue;
        ++nShortcuts;
        // Takes what follows the tab: "&Open...\tCtrl+O" gives "Ctrl+O".
        const std::string strShortcut = item.strText.substr(nTab + 1);
        bool bFound = false;
        // Command and key text must match in the same entry; two entries that each match one half
        // do not count.
        for (const ACCEL& accel : MainAccelerators())
            bFound |= accel.cmd == item.nID && KeyText(accel) == strShortcut;
        EXPECT_TRUE(bFound) << item.strText;
    }
    // Open, Save, Play, Stop, Previous, Next and Repeat. The count keeps the test from passing
    // when no shortcut was looked at.
    EXPECT_EQ(nShortcuts, 7);
}

TEST(Accelerators, EighteenEntriesInOrder)
{
    // Flags common to all entries; FVIRTKEY makes the key field a virtual key code rather than a
    // character.
    constexpr BYTE kKey = FVIRTKEY | FNOINVERT;
    // Command ids are written as numbers, so renumbering a constant shows up here. Several keys
    // may share one command, as Ctrl+C and Ctrl+Insert do with 57634.
    const ACCEL arrExpected[] = {
        {kKey | FCONTROL, 'C', 57634},       {kKey | FCONTROL, VK_INSERT, 57634}, {kKey | FSHIFT, VK_DELETE, 57635},
        {kKey | FCONTROL, 'X', 57635},       {kKey | FCONTROL, 'V', 57637},       {kKey | FSHIFT, VK_INSERT, 57637},
        {kKey | FALT, VK_BACK, 57643},       {kKey | FCONTROL, 'Z', 57643},       {kKey | FCONTROL, 'N', 57600},
        {kKey | FCONTROL, 'O', 57601},       {kKey | FCONTROL, 'S', 57603},       {kKey, VK_F6, 57680},
        {kKey | FSHIFT, VK_F6, 57681},       {kKey | FCONTROL, 'P', 32771},       {kKey | FCONTROL, 'T', 32772},
        {kKey | FCONTROL, 'I', 32774},       {kKey | FCONTROL, 'E', 32773},       {kKey | FCONTROL, 'R', 57640},
    };
    const auto entries = MainAccelerators();
    ASSERT_EQ(entries.size(), std::size(arrExpected));
    for (std::size_t n = 0; n < entries.size(); ++n) {
        EXPECT_EQ(entries[n].fVirt, arrExpected[n].fVirt) << n;
        EXPECT_EQ(entries[n].key, arrExpected[n].key) << n;
        EXPECT_EQ(entries[n].cmd, arrExpected[n].cmd) << n;
    }
    EXPECT_EQ(FindAcceleratorTable(IDR_VIDEOTOOLBAR), nullptr);
}

// Every command a menu item, an accelerator or a toolbar button sends is a known command with a
// prompt for the status bar; toolbar buttons also need a tip.
TEST(Commands, EverySentIdResolvesToACommandAndAPrompt)
{
    std::vector<UINT> arrSent = MenuCommands();
    for (const ACCEL& accel : MainAccelerators())
        arrSent.push_back(accel.cmd);
    const std::vector<UINT> arrButtons = ToolBarCommands();
    arrSent.insert(arrSent.end(), arrButtons.begin(), arrButtons.end());

    for (UINT nID : arrSent) {
        EXPECT_NE(FindCommand(nID), nullptr) << nID;
        const char* pszString = LoadStringResource(nID);
        // Ends the test on a missing string, so neither the next line nor the tip check further
        // down reads a null string.
        ASSERT_NE(pszString, nullptr) << nID;
        // Part 0 of the string is the status bar prompt, part 1 the toolbar tip.
        EXPECT_FALSE(ResourceSubString(pszString, 0).empty()) << nID;
    }
    for (UINT nID : arrButtons)
        EXPECT_FALSE(ResourceSubString(LoadStringResource(nID), 1).empty()) << nID;

    // And the other way round: no command of the table is unreachable.
    for (const CommandInfo& command : CommandTable())
        EXPECT_NE(std::find(arrSent.begin(), arrSent.end(), command.nID), arrSent.end()) << command.pszSymbol;
}

// Every filter of the table can be chosen: its command is in the command set, carried out by the
// view, with a prompt for the status bar; and no other command has an id in the filters' range,
// which the view takes as a whole.
TEST(Commands, EveryFilterHasItsCommandAndPrompt)
{
    for (const SFilterInfo& filter : FilterTable()) {
        SCOPED_TRACE(filter.pszName);
        const CommandInfo* pCommand = FindCommand(CommandOfFilter(filter));
        ASSERT_NE(pCommand, nullptr);
        EXPECT_EQ(pCommand->owner, CommandOwner::View);
        const char* pszString = LoadStringResource(CommandOfFilter(filter));
        ASSERT_NE(pszString, nullptr);
        EXPECT_FALSE(ResourceSubString(pszString, 0).empty());
    }
    for (const CommandInfo& command : CommandTable()) {
        // The range includes both ends. An id inside it must lead back to a filter, or the view
        // would take a foreign command for one.
        if (command.nID >= kFirstFilterCommand && command.nID <= kLastFilterCommand) {
            EXPECT_NE(FindFilterByCommand(command.nID), nullptr) << command.pszSymbol << " lies among the filters";
        }
    }
}

// Only the copy, cut, paste, undo and pane keys lead nowhere; every command the user can pick
// from a menu or a button has an owner.
TEST(Commands, OnlyAcceleratorOnlyCommandsAreUnhandled)
{
    // Accelerators are left out here on purpose: commands reached by key alone may have no owner.
    std::vector<UINT> arrVisible = MenuCommands();
    const std::vector<UINT> arrButtons = ToolBarCommands();
    arrVisible.insert(arrVisible.end(), arrButtons.begin(), arrButtons.end());
    for (UINT nID : arrVisible) {
        const CommandInfo* pCommand = FindCommand(nID);
        ASSERT_NE(pCommand, nullptr) << nID;
        EXPECT_NE(pCommand->owner, CommandOwner::Nobody) << pCommand->pszSymbol;
    }
    int nUnhandled = 0;
    // Adds 1 for each table row without an owner. Rows are counted, not keys, so a command with
    // two shortcuts does not count twice for them.
    for (const CommandInfo& command : CommandTable())
        nUnhandled += command.owner == CommandOwner::Nobody;
    EXPECT_EQ(nUnhandled, 6);
    // Spot checks with one command for each of the four real owners.
    EXPECT_EQ(FindCommand(ID_FILE_NEW)->owner, CommandOwner::Framework);
    EXPECT_EQ(FindCommand(ID_VIEW_VIDEOTOOLBAR)->owner, CommandOwner::MainFrame);
    EXPECT_EQ(FindCommand(ID_APP_ABOUT)->owner, CommandOwner::Application);
    EXPECT_EQ(FindCommand(ID_FILE_OPEN)->owner, CommandOwner::View);
}

} // namespace
