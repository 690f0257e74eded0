// The framework's one replaceable seam: how a modal interaction runs, and how the program sleeps.
//
// Message boxes, file dialogs and dialog runs each describe themselves as a ModalInteraction,
// with the function that runs them as they run for a person (shown, waiting in their modal
// loop). With no hooks installed (the program as its user runs it) that function runs; installed
// hooks get the interaction instead and decide: run it, or answer it without showing it. Tests
// install a scripted user here, which lives in the test support library.
#pragma once

#include <functional>
#include <string>

#include "platform/win32/windef.h"

class CDialog;

namespace framework {

struct ModalInteraction {
    enum class Kind { MessageBox, FileDialog, Dialog };
    explicit ModalInteraction(Kind k) : kind(k) {}
    Kind kind;

    // A message box: owner (nullptr for none), text, caption and MB_ type.
    HWND hOwner = nullptr;
    const char* pszText = nullptr;
    const char* pszCaption = nullptr;
    UINT nType = 0;

    // A file dialog: Open or Save, the filter as the program wrote it, its OFN_ flags; and the
    // chosen path, which whoever answers with IDOK sets.
    bool bOpen = false;
    const char* pszFilter = nullptr;
    DWORD dwFlags = 0;
    std::string strChosen;

    // A dialog, built from its template and initialised: it waits for its modal loop.
    CDialog* pDialog = nullptr;
    UINT nIDTemplate = 0;

    // Shows the interaction and waits in its modal loop, as without hooks; returns its result:
    // the button of a message box, IDOK (with strChosen) or IDCANCEL for a file dialog, the
    // result EndDialog gave a dialog.
    std::function<int()> fnRun;
};

class Hooks {
public:
    // The installed hooks, nullptr when a person answers.
    static Hooks* Current();
    // Installs pHooks (nullptr: a person answers again) and returns the ones it replaces.
    static Hooks* Install(Hooks* pHooks);

    // Runs or answers the interaction and returns its result, as fnRun would.
    virtual int RunModal(ModalInteraction& interaction) = 0;
    // Stands in for the program's Sleep.
    virtual void Sleep(DWORD dwMilliseconds) = 0;

protected:
    Hooks() = default;
    ~Hooks() = default;
    Hooks(const Hooks&) = default;
    Hooks& operator=(const Hooks&) = default;
};

// The interaction through the installed hooks, or run as it is when there are none.
int RunModal(ModalInteraction& interaction);

} // namespace framework
