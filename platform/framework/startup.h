// Starting and stopping the framework on a running QApplication.
#pragma once

#include <memory>
#include <string>

class QApplication;

namespace framework {

// Starts the window system with the program's arguments: the QApplication. Qt ends the process
// with an abort (and a core) when it cannot open the display it was given (a DISPLAY with no
// server, a dead Wayland socket); here fnFailed is called with the display's name instead, and
// the process ends with 1. What Qt says while it starts is said once it has started.
std::unique_ptr<QApplication> StartWindowSystem(int& argc, char** argv, void (*fnFailed)(const char* pszDisplay));
// The display the window system is to open, as the arguments and the environment name it:
// "-display" or DISPLAY, and WAYLAND_DISPLAY where Wayland may be tried, joined by " or ".
std::string DisplayName(int argc, char** argv);


// The fusion style (the same look and metrics on every desktop), the key filter that makes
// accelerator keys into messages, and the message box sink that shows Qt message boxes.
void StartFramework();
// Destroys the windows still open and lets go of the framework's Qt objects, before the
// QApplication goes.
void StopFramework();

} // namespace framework
