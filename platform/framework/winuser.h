// The user-interface half of Win32 the program calls: the thread's message queue, window
// messages and their codes, window styles, system metrics and colours.
//
// One queue serves the whole program. Posting appends; the main loop and the one-message pump of
// playback take messages out of it. The framework implements it (winuser.cpp), since taking a
// message lets the window system deliver its input first.
#pragma once

#include <cstdint>

#include "platform/win32/windef.h"
#include "res/winres.h"

// ---------------------------------------------------------------------------------------------
// Handles. HWND comes from windef.h; these are opaque as well.

struct HINSTANCE__;
struct HMENU__;
struct HACCEL__;
struct HICON__;
struct HCURSOR__;
struct HBRUSH__;
using HINSTANCE = HINSTANCE__*;
using HMENU = HMENU__*;
using HACCEL = HACCEL__*;
using HICON = HICON__*;
using HCURSOR = HCURSOR__*;
using HBRUSH = HBRUSH__*;
using INT_PTR = std::intptr_t;
using UINT_PTR = std::uintptr_t;
using LPCRECT = const RECT*;
using LPPOINT = POINT*;

constexpr WORD LOWORD(std::uintptr_t n) { return WORD(n & 0xFFFF); }
constexpr WORD HIWORD(std::uintptr_t n) { return WORD((n >> 16) & 0xFFFF); }
constexpr WPARAM MAKEWPARAM(WORD lo, WORD hi) { return WPARAM(DWORD(lo) | (DWORD(hi) << 16)); }
constexpr LPARAM MAKELPARAM(WORD lo, WORD hi) { return LPARAM(DWORD(lo) | (DWORD(hi) << 16)); }

// A resource or a standard cursor addressed by number instead of by name.
inline LPCSTR MAKEINTRESOURCE(WORD n) { return reinterpret_cast<LPCSTR>(std::uintptr_t(n)); }
inline bool IS_INTRESOURCE(LPCSTR p) { return (reinterpret_cast<std::uintptr_t>(p) >> 16) == 0; }

// ---------------------------------------------------------------------------------------------
// Messages

inline constexpr UINT WM_CREATE = 0x0001;
inline constexpr UINT WM_DESTROY = 0x0002;
inline constexpr UINT WM_SIZE = 0x0005;
inline constexpr UINT WM_PAINT = 0x000F;
inline constexpr UINT WM_CLOSE = 0x0010;
inline constexpr UINT WM_KEYDOWN = 0x0100;
inline constexpr UINT WM_SYSKEYDOWN = 0x0104;
inline constexpr UINT WM_INITDIALOG = 0x0110;
inline constexpr UINT WM_COMMAND = 0x0111;
inline constexpr UINT WM_HSCROLL = 0x0114;
inline constexpr UINT WM_USER = 0x0400;
inline constexpr UINT WM_APP = 0x8000;

// Horizontal scroll codes: the low word of WM_HSCROLL's wParam; the high word is the position.
inline constexpr UINT SB_LINELEFT = 0;
inline constexpr UINT SB_LINERIGHT = 1;
inline constexpr UINT SB_PAGELEFT = 2;
inline constexpr UINT SB_PAGERIGHT = 3;
inline constexpr UINT SB_THUMBPOSITION = 4;
inline constexpr UINT SB_THUMBTRACK = 5;
inline constexpr UINT SB_LEFT = 6;
inline constexpr UINT SB_RIGHT = 7;
inline constexpr UINT SB_ENDSCROLL = 8;

// Notification codes in the high word of WM_COMMAND's wParam.
inline constexpr WORD BN_CLICKED = 0;

struct MSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;  // milliseconds since the program started, when the message was posted
    POINT pt;
};
using LPMSG = MSG*;

inline constexpr UINT PM_REMOVE = 0x0001;

// Appends the message to the queue; FALSE when hWnd names no window (NULL is allowed: a thread
// message, which no window handles).
BOOL PostMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam);
inline BOOL PostMessageA(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    return PostMessage(hWnd, msg, wParam, lParam);
}
// Runs the window's handler now and returns its result; 0 when hWnd names no window.
LRESULT SendMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam);
// Lets the window system deliver its pending input and exposures (which may post messages),
// then looks at the oldest message without waiting: TRUE and a copy in *pMsg if there is one.
// With PM_REMOVE it is taken out of the queue. When no message is posted but a window needs
// painting, the message is that window's WM_PAINT. hWnd and the filter range must be NULL, 0, 0.
BOOL PeekMessage(LPMSG pMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax, UINT wRemoveMsg);
// Turns key presses into character messages. It does not apply accelerator tables: only the
// framework's main loop does that.
BOOL TranslateMessage(const MSG* pMsg);
// Runs the handler of the message's window; 0 when the window no longer exists.
LRESULT DispatchMessage(const MSG* pMsg);
// Asks the main loop to end once it takes control again.
void PostQuitMessage(int nExitCode);
BOOL IsWindow(HWND hWnd);

// ---------------------------------------------------------------------------------------------
// Window styles beyond those of dialog templates (winres.h).

inline constexpr DWORD WS_OVERLAPPED = 0x00000000;
inline constexpr DWORD WS_THICKFRAME = 0x00040000;
inline constexpr DWORD WS_MINIMIZEBOX = 0x00020000;
inline constexpr DWORD WS_MAXIMIZEBOX = 0x00010000;
inline constexpr DWORD WS_OVERLAPPEDWINDOW =
    WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;

// Window class styles.
inline constexpr UINT CS_DBLCLKS = 0x0008;

// ShowWindow commands.
inline constexpr int SW_HIDE = 0;
inline constexpr int SW_SHOWNORMAL = 1;
inline constexpr int SW_SHOWMINIMIZED = 2;
inline constexpr int SW_SHOWMAXIMIZED = 3;
inline constexpr int SW_SHOW = 5;
inline constexpr int SW_RESTORE = 9;

// RedrawWindow flags.
inline constexpr UINT RDW_INVALIDATE = 0x0001;
inline constexpr UINT RDW_ERASE = 0x0004;
inline constexpr UINT RDW_UPDATENOW = 0x0100;

// ---------------------------------------------------------------------------------------------
// System metrics and colours

inline constexpr int SM_CXSCREEN = 0;
inline constexpr int SM_CYSCREEN = 1;
inline constexpr int SM_CXVSCROLL = 2;
inline constexpr int SM_CYHSCROLL = 3;
inline constexpr int SM_CYCAPTION = 4;
inline constexpr int SM_CXBORDER = 5;
inline constexpr int SM_CYBORDER = 6;
// The value is in device pixels, the unit of every coordinate the program sees.
int GetSystemMetrics(int nIndex);

inline constexpr int COLOR_WINDOW = 5;
inline constexpr int COLOR_WINDOWTEXT = 8;
inline constexpr int COLOR_BTNFACE = 15;
inline constexpr int COLOR_BTNSHADOW = 16;
inline constexpr int COLOR_BTNTEXT = 18;
inline constexpr int COLOR_BTNHIGHLIGHT = 20;
inline constexpr int COLOR_3DDKSHADOW = 21;
inline constexpr int COLOR_3DLIGHT = 22;
// The desktop's colour for the index, from the style's palette.
COLORREF GetSysColor(int nIndex);
// A brush of a system colour. A window class may also name a system colour as a brush in the
// Windows convention: the colour index plus one, cast to HBRUSH.
HBRUSH GetSysColorBrush(int nIndex);
HBRUSH CreateSolidBrush(COLORREF color);

// Standard cursors, for LoadStandardCursor / LoadCursor(NULL, ...).
inline LPCSTR const IDC_ARROW = MAKEINTRESOURCE(32512);
inline LPCSTR const IDC_IBEAM = MAKEINTRESOURCE(32513);
inline LPCSTR const IDC_WAIT = MAKEINTRESOURCE(32514);
inline LPCSTR const IDC_CROSS = MAKEINTRESOURCE(32515);
HCURSOR LoadCursor(HINSTANCE hInstance, LPCSTR lpCursorName);

// ---------------------------------------------------------------------------------------------
// Window creation parameters, as PreCreateWindow sees and changes them.

struct CREATESTRUCT {
    LPVOID lpCreateParams;
    HINSTANCE hInstance;
    HMENU hMenu;
    HWND hwndParent;
    int cy;
    int cx;
    int y;
    int x;
    LONG style;
    LPCSTR lpszName;
    LPCSTR lpszClass;
    DWORD dwExStyle;
};
using LPCREATESTRUCT = CREATESTRUCT*;

inline constexpr int CW_USEDEFAULT = int(0x80000000);
