// Starting and stopping the framework on a running QApplication.
#pragma once

#include <memory>
#include <string>
#include <thread>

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


// Reads the system's font configuration on a thread of its own from its construction, so that
// the reading overlaps the window system's start: the first window's bars are laid out by their
// text, the fonts are needed before that window can be shown, and parsing the configuration is
// most of what loading them costs. Qt's font database then finds the configuration read. Wait()
// (or the destructor) returns once the reading is done; it is to be called before the first
// window is made, so that Qt does not read the configuration a second time meanwhile.
class FontConfigurationReader {
public:
    FontConfigurationReader();
    ~FontConfigurationReader();
    FontConfigurationReader(const FontConfigurationReader&) = delete;
    FontConfigurationReader& operator=(const FontConfigurationReader&) = delete;

    void Wait();

private:
    std::thread m_thread;
};

// The fusion style (the same look and metrics on every desktop), the key filter that makes
// accelerator keys into messages, and the message box sink that shows Qt message boxes.
void StartFramework();
// Destroys the windows still open and lets go of the framework's Qt objects, before the
// QApplication goes.
void StopFramework();

} // namespace framework
