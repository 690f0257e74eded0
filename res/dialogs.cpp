// Dialog templates 100 (About) and 139 (frame rate settings). Positions and sizes are dialog
// units of the dialog font; controls are in tab order.
#include "res/resource.h"
#include "res/winres.h"

namespace {

// DS_SETFONT | DS_FIXEDSYS is 0x48, the pair Win32 calls DS_SHELLFONT, which goes with the "MS
// Shell Dlg" font below.
constexpr DWORD kDialogStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT | DS_FIXEDSYS;
static_assert(kDialogStyle == 0x80C800C8);
// Font and point size set the length of a dialog unit, so changing either one rescales every
// position and size in both templates.
constexpr const char* kDialogFont = "MS Shell Dlg";
constexpr WORD kDialogPointSize = 8;

constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;
// ES_NUMBER limits what can be typed, not the value: a field can still be empty or hold a number
// too large for its use.
constexpr DWORD kNumberEdit = kChild | WS_BORDER | WS_TABSTOP | ES_LEFT | ES_NUMBER | ES_AUTOHSCROLL;

constexpr DialogItemTemplate g_arrAboutItems[] = {
    {DialogItemClass::Static, IDC_STATIC, "", IDR_MAINFRAME, 11, 17, 21, 20, kChild | SS_ICON},
    {DialogItemClass::Static, IDC_STATIC, "Mendora Version 1.0", 0, 40, 10, 119, 8,
     kChild | SS_LEFT | SS_NOPREFIX | WS_GROUP},
    {DialogItemClass::Static, IDC_STATIC, "Copyright (C) the\nMendora authors", 0, 40, 23, 81, 22,
     kChild | SS_LEFT | WS_GROUP},
    {DialogItemClass::Button, IDOK, "OK", 0, 145, 7, 50, 16, kChild | BS_DEFPUSHBUTTON | WS_GROUP | WS_TABSTOP},
};

// The edits come before their labels, so Play Delay is first in the tab order. The group box spans
// 7 to 128 across and 7 to 71 down, which encloses both edits and leaves a margin of 7 below it in
// the dialog's height of 78.
constexpr DialogItemTemplate g_arrFrameRateItems[] = {
    {DialogItemClass::Edit, IDC_PLAY_DELAY, "", 0, 73, 23, 46, 15, kNumberEdit},
    {DialogItemClass::Edit, IDC_SKIP_FACTOR, "", 0, 73, 47, 46, 14, kNumberEdit},
    {DialogItemClass::Button, IDOK, "OK", 0, 135, 7, 50, 14, kChild | BS_DEFPUSHBUTTON | WS_TABSTOP},
    {DialogItemClass::Button, IDCANCEL, "Cancel", 0, 135, 24, 50, 14, kChild | BS_PUSHBUTTON | WS_TABSTOP},
    {DialogItemClass::Button, IDC_STATIC, "Frame Rate", 0, 7, 7, 121, 64, kChild | BS_GROUPBOX},
    {DialogItemClass::Static, IDC_STATIC, "Skip Factor", 0, 19, 47, 36, 8, kChild | SS_LEFT | WS_GROUP},
    {DialogItemClass::Static, IDC_STATIC, "Play Delay", 0, 19, 26, 34, 8, kChild | SS_LEFT | WS_GROUP},
};

constexpr DialogTemplate g_arrDialogs[] = {
    {IDD_ABOUTBOX, kDialogStyle, 0, 0, 202, 54, kDialogFont, kDialogPointSize, "About Mendora", g_arrAboutItems},
    {IDD_FRAMERATE, kDialogStyle, 0, 0, 192, 78, kDialogFont, kDialogPointSize, "Video Frame Rate Settings ",
     g_arrFrameRateItems},
};

} // namespace

// The result points into static data and must not be freed.
const DialogTemplate* FindDialogTemplate(UINT nID)
{
    for (const DialogTemplate& dialog : g_arrDialogs)
        if (dialog.nID == nID)
            return &dialog;
    return nullptr;
}
