// Drivers for tests: the window system started for tests, the main loop run until idle, and the
// user's actions (menus, toolbar buttons, keys, the slider, the close box) performed through the
// window system as a user would, so they arrive as the program's messages do.
//
// Nothing here includes Qt; test code of the program uses it as it uses the framework.
#pragma once

#include <string>
#include <vector>

#include "platform/framework/afxwin.h"

namespace framework::test {

// Starts the window system once per process (QT_QPA_PLATFORM=offscreen in the tests'
// environment) with the framework's style and message box sink. Safe to call repeatedly.
void InitApplication();

// The main loop until it would wait: every posted message is dispatched (keys through the
// accelerator table), windows that need it are painted, and the idle pass runs.
void RunUntilIdle();
// What the one-message pump's PeekMessage does first: delivers pending window-system events
// (which may post messages) without dispatching any program message.
void ProcessWindowSystemEvents();
// Messages waiting in the program's queue (posted ones; paints are not counted).
int QueuedMessageCount();
// Dispatches every queued message now, without accelerators and without the idle pass, as a
// modal loop does. For use inside a responder's dialog drive.
int DispatchQueued();

struct CommandState {
    bool bExists = false;
    bool bEnabled = false;
    bool bChecked = false;
};
// Opens the menu that holds the item (its update rules run), reads the item, and closes it.
CommandState MenuItemState(CFrameWnd& frame, UINT nID);
// Opens the menu and clicks the item. A disabled item does nothing; an enabled one posts its
// command, which the next RunUntilIdle (or the pump) carries out. Returns whether it posted.
bool ChooseMenuItem(CFrameWnd& frame, UINT nID);
// The button as the last idle pass left it.
CommandState ToolBarButtonState(CFrameWnd& frame, UINT nID);
bool ClickToolBarButton(CFrameWnd& frame, UINT nID);
// Opens the menu that holds the item, and every menu on the way to it, and leaves them open as
// a user does who has clicked the menu bar; CloseMenus closes whatever menu of the frame is
// open. IsMenuOpen: whether one is.
bool OpenMenu(CFrameWnd& frame, UINT nID);
void CloseMenus(CFrameWnd& frame);
bool IsMenuOpen();
// Tooltip and status-bar prompt a button shows; empty when there is no such button.
std::string ToolBarButtonTip(CFrameWnd& frame, UINT nID);
std::string ToolBarButtonText(CFrameWnd& frame, UINT nID);
// Hovers a menu item or toolbar button, as the mouse does; the status bar shows its prompt.
void HoverMenuItem(CFrameWnd& frame, UINT nID);
void HoverToolBarButton(CFrameWnd& frame, UINT nID);
// The mouse leaves the button again.
void LeaveToolBarButton(CFrameWnd& frame, UINT nID);
// The texts of the menu bar, in order, with their "&" and "\t"; nested popups are listed as
// their own entries with a "  " indent per level. Separators are "-".
std::vector<std::string> MenuTexts(CFrameWnd& frame);
// The command ids of every menu item, and of every toolbar button (separators left out).
std::vector<UINT> MenuCommands(CFrameWnd& frame);
std::vector<UINT> ToolBarCommands(CToolBar& bar);
// The frame's toolbars and status bar, in the order they were created.
std::vector<CControlBar*> ControlBars(CFrameWnd& frame);

// A key press (VK_ code, FCONTROL / FSHIFT / FALT) delivered to the window through the window
// system, as if typed while it has the focus.
void PressKey(CWnd& wnd, WORD vk, BYTE fModifiers = 0);
// What the window system knows of a toolbar's window.
struct BarWindowState {
    bool bFloating = false;         // a window of its own
    bool bToolWindow = false;       // a tool (utility) window
    bool bManagedCaption = false;   // the window manager sees it and draws its caption
    bool bTakesFocus = true;        // it may take the keyboard focus
    bool bAboveFrame = false;       // kept above its frame (the frame's transient)
    bool bCloseOnly = false;        // offered to the window manager as a torn-off toolbar with a
                                    // close box and no minimise or maximise box
    std::string strCaption;         // the caption the window manager shows
};
BarWindowState BarWindow(CToolBar& bar);
// The user drags the bar by its handle out of its dock area and lets go at pt (screen).
void DragToolBarOut(CToolBar& bar, CPoint pt);
// TRUE when the frame is the active window: keys typed go to it.
bool IsActiveWindow(CWnd& wnd);
// A key typed on the keyboard: the window system gives it to whichever window of the program
// has the keyboard focus, and none gets it when none has. Returns whether one had.
bool TypeKey(WORD vk, BYTE fModifiers = 0);
// Waits until every shown top-level window is on the screen and the window system has answered
// what was asked of it so far, so focus changes that follow from showing them have happened.
void SettleWindowSystem();

// Input as the window system delivers it, through Qt's window-system interface: a window that
// a modal window blocks gets none of it, as a person's clicks and keys do not reach it. (The
// drivers above act on the widgets directly, which no modal window stops.)
// A key to the window that holds wnd, typed while wnd has the focus there.
void SystemKey(CWnd& wnd, WORD vk, BYTE fModifiers = 0);
// A click of the left button at ptClient of wnd.
void SystemClick(CWnd& wnd, CPoint ptClient);
// A click on the toolbar button; false when there is no such button.
bool SystemClickToolBarButton(CFrameWnd& frame, UINT nID);

// The user drags the slider's thumb to nPos.
void DragSlider(CSliderCtrl& slider, int nPos);
// The user turns the mouse wheel over the slider: nNotches > 0 away from them (wheel-up), < 0
// toward them.
void TurnWheel(CSliderCtrl& slider, int nNotches);
// The user clicks the window's close box.
void ClickCloseBox(CWnd& wnd);

// The text of the status bar's message pane.
std::string StatusText(CFrameWnd& frame);

// Pixels of a window's client area, in device pixels.
class Screenshot {
public:
    Screenshot() = default;
    Screenshot(int cx, int cy, std::vector<COLORREF> pixels) : m_cx(cx), m_cy(cy), m_pixels(std::move(pixels)) {}
    int Width() const { return m_cx; }
    int Height() const { return m_cy; }
    bool IsNull() const { return m_pixels.empty(); }
    // 0xFFFFFFFF (no colour) outside the picture.
    COLORREF Pixel(int x, int y) const
    {
        if (x < 0 || y < 0 || x >= m_cx || y >= m_cy)
            return 0xFFFFFFFF;
        return m_pixels[std::size_t(y) * std::size_t(m_cx) + std::size_t(x)];
    }

private:
    int m_cx = 0;
    int m_cy = 0;
    std::vector<COLORREF> m_pixels;
};
// What the screen shows of the window's client area now (the window system's own copy, not
// the window's surface).
Screenshot GrabScreen(CWnd& wnd);
// The window's surface: what its painting has drawn so far.
Screenshot GrabSurface(CWnd& wnd);

// For dialog drives: presses the button as a click does (its WM_COMMAND is posted) and
// dispatches the queue, so OnOK / OnCancel have run when it returns.
void Click(CWnd& dialog, int nIDButton);
// TRUE when the dialog's control nIDControl has the focus: keys typed into the dialog go there.
bool HasFocus(CWnd& dialog, int nIDControl);

// A dialog control's text, and a text put in its place.
CString ItemText(CWnd& dialog, int nIDControl);
void SetItemText(CWnd& dialog, int nIDControl, const char* pszText);

// What the window system shows of a window: whether it is shown, whether part of it still waits
// for a paint, and a slider's range and the step of its Page Up and Page Down keys.
bool IsShown(CWnd& wnd);
bool NeedsPaint(CWnd& wnd);
struct SliderRange {
    int nMin = 0;
    int nMax = 0;
    int nPage = 0;
};
SliderRange RangeOf(CSliderCtrl& slider);
// TRUE when the bar floats in a window of its own.
bool IsFloating(CControlBar& bar);

} // namespace framework::test
