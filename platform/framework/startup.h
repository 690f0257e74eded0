// Starting and stopping the framework on a running QApplication.
#pragma once

namespace framework {

// The fusion style (the same look and metrics on every desktop), the key filter that makes
// accelerator keys into messages, and the message box sink that shows Qt message boxes.
void StartFramework();
// Destroys the windows still open and lets go of the framework's Qt objects, before the
// QApplication goes.
void StopFramework();

} // namespace framework
