// Where modal interactions go when something other than a person answers them.
//
// Message boxes, file dialogs and dialog runs ask the installed sink first; with none installed
// (the program as its user runs it) they are shown and wait for the user. Tests install a
// scripted user through this one seam.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "platform/win32/windef.h"

class CDialog;

namespace framework {

class ModalSink {
public:
    // The installed sink, nullptr when a person answers.
    static ModalSink* Current();
    // Installs pSink (nullptr: a person answers again) and returns the one it replaces.
    static ModalSink* Install(ModalSink* pSink);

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

protected:
    ModalSink() = default;
    ~ModalSink() = default;
    ModalSink(const ModalSink&) = default;
    ModalSink& operator=(const ModalSink&) = default;
};

} // namespace framework
