// The Qt objects behind bars, for the framework and its test support.
#pragma once

#include <QAction>
#include <QLabel>
#include <QStatusBar>
#include <QToolBar>

#include <vector>

#include "platform/framework/window.h"
#include "platform/win32/windef.h"

class CStatusBar;
class CToolBar;

namespace framework {

struct ToolButton {
    QAction* pAction;  // nullptr for a separator
    UINT nID;
};

// A toolbar's window: the QToolBar and its buttons in order, separators included.
class ToolBarWindow : public Window {
public:
    explicit ToolBarWindow(QToolBar* pBar) : Window(pBar) { m_bLaidOutByQt = true; }
    QToolBar* toolBar() const { return static_cast<QToolBar*>(widget()); }
    std::vector<ToolButton> m_buttons;
};

// A status bar's window: one label per pane.
class StatusBarWindow : public Window {
public:
    explicit StatusBarWindow(QStatusBar* pBar) : Window(pBar) { m_bLaidOutByQt = true; }
    QStatusBar* statusBar() const { return static_cast<QStatusBar*>(widget()); }
    std::vector<QLabel*> m_panes;
};

// The window types (a property of the QWindow) that the X11 platform gives a native window when
// it creates it; the toolbar type (_NET_WM_WINDOW_TYPE_TOOLBAR, a bar torn off its window) goes
// ahead of the utility type a tool window has anyway, and window managers offer such a window
// no minimise or maximise.
inline constexpr const char* kXcbWindowTypeProperty = "_q_xcb_wm_window_type";
inline constexpr int kXcbWindowTypeToolBar = 0x8;

// nullptr while the bar has no window.
ToolBarWindow* ToolBarWindowOf(const CToolBar* pBar);
StatusBarWindow* StatusBarWindowOf(const CStatusBar* pBar);

// A floating bar is a tool window of its own: a caption that the window manager draws (the
// bar's window text) with a close box, kept above the frame it belongs to, shown without taking
// the keyboard focus from the frame. FloatToolBar floats it so at pos (screen coordinates).
void FloatToolBar(QToolBar* pBar, const QPoint& pos);
// Takes the bar out of its floating window, back into the frame (the caller docks it).
void DockToolBar(QToolBar* pBar);
// Makes a bar that Qt floated (a user's drag) that tool window. Nothing happens while a drag of
// it still runs (Qt owns the window until the button is let go), or when the bar is docked or
// already one.
void MakeFloatingToolWindow(QToolBar* pBar);
} // namespace framework
