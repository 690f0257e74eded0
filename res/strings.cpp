// The string table. A command's string is its status-bar prompt, a newline and its tooltip.
#include <algorithm>
#include <array>
#include <iterator>

#include "res/filtercommands.h"
#include "res/resource.h"
#include "res/winres.h"

namespace {

// The strings but the filters' prompts, which their commands' entries hold (filtercommands.h).
constexpr StringResource g_arrOwnStrings[] = {
    // The document template: window title, document name, File New name, filter name, filter
    // extension, file type id, file type name.
    {IDR_MAINFRAME, "Mendora 1.0 - frame-by-frame video filter\n\nMendo\n\n\nMendo.Document\nMendo.Document"},

    {ID_EDIT_PLAY, "Play a video file\nPlay"},
    {ID_EDIT_STOP, "Stop a video file\nStop"},
    {ID_EDIT_NEXT, "Next Frame\nNext"},
    {ID_EDIT_PREVIOUS, "Previous frame\nPrevious"},
    {ID_VIDEO_PLAY, "Play a video file\nPlay"},
    {ID_VIDEO_STOP, "Stop a video file\nStop"},
    {ID_VIDEO_PREVIOUS, "Previous Frame\nPrevious"},
    {ID_VIDEO_NEXT, "Next Frame\nNext"},
    {ID_VIDEO_REPEAT, "Repeat a video file\nRepeat"},
    {ID_VIEW_VIDEOTOOLBAR, "Show or hide the video toolbar\nToggle Video ToolBar"},
    {ID_VIDEO_FRAMERATE, "Video frame rate control"},

    {AFX_IDS_APP_TITLE, "Mendora"},
    {AFX_IDS_IDLEMESSAGE, "Ready"},

    {ID_FILE_NEW, "Create a new document\nNew"},
    {ID_FILE_OPEN, "Open a video file\nOpen"},
    {ID_FILE_CLOSE, "Close the active document\nClose"},
    {ID_FILE_SAVE, "Save the video file\nSave"},
    {ID_FILE_SAVE_AS, "Save the active document under a new name\nSave As"},
    {ID_FILE_MRU_FILE1, "Open this video file"},
    {ID_FILE_MRU_FILE1 + 1, "Open this recent file"},
    {ID_FILE_MRU_FILE1 + 2, "Open this recent file"},
    {ID_FILE_MRU_FILE1 + 3, "Open this recent file"},
    {ID_FILE_MRU_FILE1 + 4, "Open this recent file"},
    {ID_FILE_MRU_FILE1 + 5, "Open this recent file"},
    {ID_FILE_MRU_FILE1 + 6, "Open this recent file"},
    {ID_FILE_MRU_FILE1 + 7, "Open this recent file"},
    {ID_FILE_MRU_FILE1 + 8, "Open this recent file"},
    {ID_FILE_MRU_FILE1 + 9, "Open this recent file"},
    {ID_FILE_MRU_FILE1 + 10, "Open this recent file"},
    {ID_FILE_MRU_FILE1 + 11, "Open this recent file"},
    {ID_FILE_MRU_FILE1 + 12, "Open this recent file"},
    {ID_FILE_MRU_FILE1 + 13, "Open this recent file"},
    {ID_FILE_MRU_FILE1 + 14, "Open this recent file"},
    {ID_FILE_MRU_FILE16, "Open this recent file"},

    {ID_EDIT_CLEAR, "Delete the selection\nDelete"},
    {ID_EDIT_CLEAR_ALL, "Delete everything\nDelete All"},
    {ID_EDIT_COPY, "Copy the selection to the clipboard\nCopy"},
    {ID_EDIT_CUT, "Move the selection to the clipboard\nCut"},
    {ID_EDIT_FIND, "Find a text\nFind"},
    {ID_EDIT_PASTE, "Insert the clipboard contents\nPaste"},
    {ID_EDIT_REPEAT, "Repeat a video file\nRepeat"},
    {ID_EDIT_REPLACE, "Replace a text with another\nReplace"},
    {ID_EDIT_SELECT_ALL, "Select the whole document\nSelect All"},
    {ID_EDIT_UNDO, "Undo the last action\nUndo"},
    {ID_EDIT_REDO, "Redo the last undone action\nRedo"},

    {ID_WINDOW_SPLIT, "Split the active window into panes\nSplit"},
    {ID_APP_ABOUT, "Show information about the program and its version number\nAbout"},
    {ID_APP_EXIT, "Quit the application\nExit"},
    {ID_NEXT_PANE, "Switch to the next window pane\nNext Pane"},
    {ID_PREV_PANE, "Switch to the previous window pane\nPrevious Pane"},

    {ID_INDICATOR_EXT, "EXT"},
    {ID_INDICATOR_CAPS, "CAP"},
    {ID_INDICATOR_NUM, "NUM"},
    {ID_INDICATOR_SCRL, "SCRL"},
    {ID_INDICATOR_OVR, "OVR"},
    {ID_INDICATOR_REC, "REC"},

    {ID_VIEW_TOOLBAR, "Show or hide the toolbar\nToggle ToolBar"},
    {ID_VIEW_STATUS_BAR, "Show or hide the status bar\nToggle StatusBar"},

    {AFX_IDS_SCSIZE, "Change the size of the window"},
    {AFX_IDS_SCMOVE, "Move the window"},
    {AFX_IDS_SCMINIMIZE, "Minimise the window"},
    {AFX_IDS_SCMAXIMIZE, "Maximise the window"},
    {AFX_IDS_SCNEXTWINDOW, "Switch to the next document window"},
    {AFX_IDS_SCPREVWINDOW, "Switch to the previous document window"},
    {AFX_IDS_SCCLOSE, "Close the window"},
    {AFX_IDS_SCRESTORE, "Restore the window to its normal size"},
    {AFX_IDS_SCTASKLIST, "Show the list of running programs"},
};

// The whole table in ascending order of number: the lookup searches it by halves.
constexpr auto g_arrStrings = [] {
    // The size is the exact sum of both sources, so a string added to either one enlarges the
    // table, and the two loops leave no slot unfilled. A leftover slot would have number 0 and
    // sort to the front.
    std::array<StringResource, std::size(g_arrOwnStrings) + std::size(kFilterCommands)> arrStrings{};
    std::size_t n = 0;
    for (const StringResource& str : g_arrOwnStrings)
        arrStrings[n++] = str;
    // A filter's string is its prompt alone, with no newline or tooltip. For command 32782 it is
    // "Image gray scale", so ResourceSubString returns the whole text as field 0 and an empty view
    // as field 1.
    for (const SFilterCommand& command : kFilterCommands)
        arrStrings[n++] = {command.nCommandID, command.pszPrompt};
    // The strings above are grouped by subject, not by number, so without this step the search in
    // LoadStringResource would miss entries. std::sort does not keep equal elements in order, but
    // that cannot matter here, since IsAscending rejects equal numbers.
    std::sort(arrStrings.begin(), arrStrings.end(),
              [](const StringResource& a, const StringResource& b) { return a.nID < b.nID; });
    return arrStrings;
}();

// Comparing neighbours is enough, because sorting puts equal numbers side by side.
constexpr bool IsAscending()
{
    // Starting at 1 keeps n - 1 within the table. The test uses >= so that a repeated number, such
    // as 32771 after 32771, fails just as a falling one does.
    for (std::size_t n = 1; n < std::size(g_arrStrings); ++n)
        if (g_arrStrings[n - 1].nID >= g_arrStrings[n].nID)
            return false;
    return true;
}
// This also catches a filter command that is given a string in g_arrOwnStrings as well. With two
// entries for one number, the lookup would return one text and the other could not be reached.
static_assert(IsAscending(), "no two strings may have the same number");

} // namespace

// The view covers the sorted table with the filters' prompts included, not the order in which the
// strings are written above.
std::span<const StringResource> StringTable() { return g_arrStrings; }

const char* LoadStringResource(UINT nID)
{
    // Finds the first entry whose number is not below nID, which need not be a match: 32784
    // belongs to no string, and the search for it stops at 32788, the dilation filter.
    const auto it = std::lower_bound(std::begin(g_arrStrings), std::end(g_arrStrings), nID,
                                     [](const StringResource& str, UINT n) { return str.nID < n; });
    // The end test must come first, since a number above the last entry gives the end iterator,
    // which must not be dereferenced. The equality test then turns a gap such as 32784 into
    // nullptr.
    return it != std::end(g_arrStrings) && it->nID == nID ? it->pszText : nullptr;
}
