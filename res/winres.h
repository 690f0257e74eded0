// Resources addressed by number: menus, accelerator tables, toolbars, dialog templates, icons,
// strings and the version resource.
//
// The forms below are what the framework builds windows from. The data itself belongs to the
// program: the lookup functions at the end are declared here and defined by the program's
// resource library (mendo_res), so the framework finds resource 128 without knowing the program,
// and any executable that creates windows links that library.
//
// Every resource lives in static storage for the life of the process; the lookups return
// pointers into it, or nullptr when no resource has the number.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

#include "platform/win32/windef.h"

// ---------------------------------------------------------------------------------------------
// Menus

inline constexpr UINT MF_STRING = 0x0000;
inline constexpr UINT MF_GRAYED = 0x0001;
inline constexpr UINT MF_POPUP = 0x0010;
inline constexpr UINT MF_SEPARATOR = 0x0800;

// One menu entry: a command item, a separator or a popup with entries of its own. A command
// item's text keeps its mnemonic "&" and the tab that separates the shortcut text shown at the
// right; the shortcut text is only shown, the accelerator table decides what a key does.
struct MenuItemResource {
    UINT nFlags;                      // MF_STRING, MF_SEPARATOR or MF_POPUP
    UINT nID;                         // the command of an MF_STRING item, 0 otherwise
    const char* pszText;              // nullptr for a separator
    const MenuItemResource* pItems;   // a popup's entries
    std::size_t nItems;

    bool IsSeparator() const { return (nFlags & MF_SEPARATOR) != 0; }
    bool IsPopup() const { return (nFlags & MF_POPUP) != 0; }
    std::span<const MenuItemResource> Items() const;
};

inline std::span<const MenuItemResource> MenuItemResource::Items() const { return {pItems, nItems}; }

// A menu bar: its entries are the top-level popups, left to right.
struct MenuResource {
    UINT nID;
    std::span<const MenuItemResource> popups;
};

// ---------------------------------------------------------------------------------------------
// Accelerators

inline constexpr BYTE FVIRTKEY = 0x01;   // key is a virtual-key code, not a character
inline constexpr BYTE FNOINVERT = 0x02;  // do not highlight the menu
inline constexpr BYTE FSHIFT = 0x04;
inline constexpr BYTE FCONTROL = 0x08;
inline constexpr BYTE FALT = 0x10;

// Virtual-key codes. Letters and digits are their upper-case ASCII codes ('A'..'Z', '0'..'9').
inline constexpr WORD VK_BACK = 0x08;
inline constexpr WORD VK_TAB = 0x09;
inline constexpr WORD VK_RETURN = 0x0D;
inline constexpr WORD VK_ESCAPE = 0x1B;
inline constexpr WORD VK_SPACE = 0x20;
inline constexpr WORD VK_PRIOR = 0x21;
inline constexpr WORD VK_NEXT = 0x22;
inline constexpr WORD VK_END = 0x23;
inline constexpr WORD VK_HOME = 0x24;
inline constexpr WORD VK_LEFT = 0x25;
inline constexpr WORD VK_UP = 0x26;
inline constexpr WORD VK_RIGHT = 0x27;
inline constexpr WORD VK_DOWN = 0x28;
inline constexpr WORD VK_INSERT = 0x2D;
inline constexpr WORD VK_DELETE = 0x2E;
inline constexpr WORD VK_F1 = 0x70;
inline constexpr WORD VK_F6 = 0x75;
inline constexpr WORD VK_F12 = 0x7B;

struct ACCEL {
    BYTE fVirt;  // FVIRTKEY | FNOINVERT | modifier flags
    WORD key;    // virtual-key code
    WORD cmd;    // command id
};

// Entries are matched in table order; the first entry whose key and modifiers match wins.
struct AcceleratorTableResource {
    UINT nID;
    std::span<const ACCEL> entries;
};

// ---------------------------------------------------------------------------------------------
// Pictures: XPM text, the form Qt's QImage(const char* const[]) reads directly. At most 16
// colours, one character per pixel; "None" marks transparent pixels (a toolbar button's
// background, which the bar paints in its own face colour).

using XpmData = const char* const*;

// A toolbar: its buttons in order (ID_SEPARATOR for a gap, which has no image) and one bitmap
// strip holding the images of the other buttons side by side, cxButton x cyButton each.
struct ToolBarResource {
    UINT nID;
    int cxButton;
    int cyButton;
    std::span<const UINT> buttons;
    XpmData xpmBitmap;
};

struct IconResource {
    UINT nID;
    int cx;
    int cy;
    XpmData xpm;
};

// ---------------------------------------------------------------------------------------------
// Dialog templates. Positions and sizes are dialog units: horizontally a quarter, vertically an
// eighth of the dialog font's average character cell.

// Window styles.
inline constexpr DWORD WS_POPUP = 0x80000000;
inline constexpr DWORD WS_CHILD = 0x40000000;
inline constexpr DWORD WS_VISIBLE = 0x10000000;
inline constexpr DWORD WS_DISABLED = 0x08000000;
inline constexpr DWORD WS_CAPTION = 0x00C00000;  // WS_BORDER | WS_DLGFRAME
inline constexpr DWORD WS_BORDER = 0x00800000;
inline constexpr DWORD WS_SYSMENU = 0x00080000;
inline constexpr DWORD WS_GROUP = 0x00020000;
inline constexpr DWORD WS_TABSTOP = 0x00010000;

// Dialog styles.
inline constexpr DWORD DS_FIXEDSYS = 0x0008;
inline constexpr DWORD DS_SETFONT = 0x0040;
inline constexpr DWORD DS_MODALFRAME = 0x0080;

// Button styles (the low four bits select the kind).
inline constexpr DWORD BS_PUSHBUTTON = 0x0000;
inline constexpr DWORD BS_DEFPUSHBUTTON = 0x0001;
inline constexpr DWORD BS_GROUPBOX = 0x0007;
inline constexpr DWORD BS_TYPEMASK = 0x000F;

// Edit styles.
inline constexpr DWORD ES_LEFT = 0x0000;
inline constexpr DWORD ES_AUTOHSCROLL = 0x0080;
inline constexpr DWORD ES_NUMBER = 0x2000;  // digits only can be typed

// Static styles (the low five bits select the kind).
inline constexpr DWORD SS_LEFT = 0x0000;
inline constexpr DWORD SS_ICON = 0x0003;
inline constexpr DWORD SS_TYPEMASK = 0x001F;
inline constexpr DWORD SS_NOPREFIX = 0x0080;  // "&" is shown, not a mnemonic

enum class DialogItemClass { Button, Edit, Static };

// One control. Group boxes are buttons with BS_GROUPBOX, icons statics with SS_ICON (nImage then
// names the icon resource). Styles are complete: WS_CHILD | WS_VISIBLE are included.
struct DialogItemTemplate {
    DialogItemClass itemClass;
    int nID;              // IDC_STATIC (-1) for controls nothing addresses
    const char* pszText;  // "" when the control has no text
    UINT nImage;          // icon resource of an SS_ICON static, 0 otherwise
    short x;
    short y;
    short cx;
    short cy;
    DWORD dwStyle;

    bool IsGroupBox() const
    {
        return itemClass == DialogItemClass::Button && (dwStyle & BS_TYPEMASK) == BS_GROUPBOX;
    }
    bool IsDefaultButton() const
    {
        return itemClass == DialogItemClass::Button && (dwStyle & BS_TYPEMASK) == BS_DEFPUSHBUTTON;
    }
    bool IsIcon() const
    {
        return itemClass == DialogItemClass::Static && (dwStyle & SS_TYPEMASK) == SS_ICON;
    }
};

// Controls are in template order, which is the tab order.
struct DialogTemplate {
    UINT nID;
    DWORD dwStyle;
    short x;
    short y;
    short cx;
    short cy;
    const char* pszFontName;
    WORD nPointSize;
    const char* pszCaption;
    std::span<const DialogItemTemplate> items;
};

// ---------------------------------------------------------------------------------------------
// Strings. A command's string holds its status-bar prompt, then "\n" and its tooltip.

struct StringResource {
    UINT nID;
    const char* pszText;
};

// ---------------------------------------------------------------------------------------------
// Version resource

inline constexpr DWORD VS_FF_DEBUG = 0x00000001;
inline constexpr DWORD VOS__WINDOWS32 = 0x00000004;
inline constexpr DWORD VFT_APP = 0x00000001;

struct VersionResource {
    WORD fileVersion[4];     // major, minor, build, revision
    WORD productVersion[4];
    DWORD dwFileFlags;       // VS_FF_DEBUG in a debug build
    DWORD dwFileOS;
    DWORD dwFileType;
    const char* pszCompanyName;
    const char* pszFileDescription;
    const char* pszFileVersion;
    const char* pszInternalName;
    const char* pszLegalCopyright;
    const char* pszOriginalFilename;
    const char* pszProductName;
    const char* pszProductVersion;
};

// ---------------------------------------------------------------------------------------------
// Lookups, defined by the program's resource library.

const MenuResource* FindMenuResource(UINT nID);
const AcceleratorTableResource* FindAcceleratorTable(UINT nID);
const ToolBarResource* FindToolBarResource(UINT nID);
const DialogTemplate* FindDialogTemplate(UINT nID);
const IconResource* FindIconResource(UINT nID);
// The string with the number, or nullptr when the table has none.
const char* LoadStringResource(UINT nID);
// The whole string table, in ascending order of number.
std::span<const StringResource> StringTable();
const VersionResource& GetVersionResource();

// Field nIndex (from 0) of a string whose fields are separated by chSep, as a command's prompt
// and tip or the document template's seven fields; empty when the string has fewer fields.
inline std::string_view ResourceSubString(const char* pszFull, int nIndex, char chSep = '\n')
{
    if (!pszFull || nIndex < 0)
        return {};
    std::string_view sv(pszFull);
    for (; nIndex > 0; --nIndex) {
        const auto nSep = sv.find(chSep);
        if (nSep == std::string_view::npos)
            return {};
        sv.remove_prefix(nSep + 1);
    }
    return sv.substr(0, sv.find(chSep));
}
