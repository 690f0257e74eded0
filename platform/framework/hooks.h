// The framework's one replaceable seam: where modal interactions go when something other than a
// person answers them, and where the program's Sleep calls are told.
//
// Message boxes, file dialogs and dialog runs ask the installed hooks first; with none installed
// (the program as its user runs it) they are shown and wait for the user, and sleeps are told to
// no one. Tests install a scripted user here.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "platform/win32/windef.h"

class CDialog;

namespace framework {

class Hooks {
public:
    // The installed hooks, nullptr when a person answers.
    static Hooks* Current();
    // Installs pHooks (nullptr: a person answers again) and returns the ones it replaces.
    static Hooks* Install(Hooks* pHooks);

    // The button a message box is answered with.
    virtual int TakeMessageBoxAnswer(HWND hOwner, const char* pszText, const char* pszCaption, UINT nType) = 0;
    // What runs while a message box is up, inside its modal loop, before the box takes its answer
    // from TakeMessageBoxAnswer; nullptr when the box is answered unseen.
    virtual std::function<void()> TakeMessageBoxDrive() = 0;
    // The path a file dialog is answered with, or nullopt for Cancel.
    virtual std::optional<std::string> TakeFileAnswer(bool bOpen, const char* pszFilter, DWORD dwFlags) = 0;
    // What works the dialog inside its modal loop; nullptr cancels the dialog unseen.
    virtual std::function<void(CDialog&)> TakeDialogDrive() = 0;
    // How a dialog ended.
    virtual void RecordDialog(UINT nIDTemplate, std::string strCaption, int nResult) = 0;
    // A dialog left without an answer (cancelled for it).
    virtual void CountUnanswered() = 0;
    // The program is about to sleep this long (the sleep still happens).
    virtual void NoteSleep(DWORD dwMilliseconds) = 0;

protected:
    Hooks() = default;
    ~Hooks() = default;
    Hooks(const Hooks&) = default;
    Hooks& operator=(const Hooks&) = default;
};

} // namespace framework
