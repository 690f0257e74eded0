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
// The button's action, or nullptr.
QAction* ToolBarAction(const CToolBar& bar, UINT nID);

} // namespace framework
