// The Qt objects behind bars, for the test drivers.
#pragma once

#include <QAction>
#include <QLabel>
#include <QToolBar>

#include "platform/win32/windef.h"

class CStatusBar;
class CToolBar;

namespace framework {

QToolBar* ToolBarWidget(const CToolBar& bar);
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
// The button's action, or nullptr.
QAction* ToolBarAction(const CToolBar& bar, UINT nID);

} // namespace framework
