// The rules every dialog and message box of the program follows as a window of its own.
//
// Each of them is modal. Minimised, it would take the program down with it: window managers
// iconify a transient window together with the window it belongs to, and then nothing of the
// program is left on the screen. So none offers the window manager a minimise or maximise box.
#pragma once

#include <Qt>

namespace framework {

// The window flags of a dialog or box: a caption with a close box and nothing else.
inline constexpr Qt::WindowFlags kModalWindowFlags =
    Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;

// Applies the rules to every dialog the application shows from now on, those Qt shows for
// itself (the file dialog's warnings) included. Called once, at the framework's start.
void InstallModalWindowRules();

} // namespace framework
