// A scripted user for every modal interaction, for tests (mendo_framework_testing).
//
// While a Responder lives it is the framework's hooks: message boxes, file dialogs and dialog
// runs do not wait for a person; each takes the next answer of its kind from the responder's
// queues and is recorded, as is every Sleep the program calls (the sleep still happens). A
// drive runs the interaction for real and acts inside its modal loop.
//
//     framework::Responder user;
//     user.AnswerMessageBox(IDYES);
//     user.ChooseFile("/tmp/clip.avi");
//     user.DriveDialog([](CDialog& dlg) {
//         framework::test::SetItemText(dlg, IDC_PLAY_DELAY, "250");
//         framework::test::Click(dlg, IDOK);   // runs OnOK inside the dialog's modal loop
//     });
#pragma once

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/framework/hooks.h"
#include "platform/win32/windef.h"

namespace framework {

struct MessageBoxShown {
    HWND hOwner;  // nullptr for an ownerless box
    std::string strText;
    std::string strCaption;
    std::string strReason;  // the secondary text, "" for none
    UINT nType;
    int nResult;
};

struct FileDialogShown {
    bool bOpen;
    std::string strFilter;  // as the program wrote it
    DWORD dwFlags;
    std::string strChosen;  // the path answered, empty when cancelled
};

struct DialogShown {
    UINT nIDTemplate;
    std::string strCaption;
    int nResult;
};

class Responder final : public Hooks {
public:
    // Installs itself; the one installed before comes back when this one goes.
    Responder();
    ~Responder();
    Responder(const Responder&) = delete;
    Responder& operator=(const Responder&) = delete;

    // Answers, each kind used in the order queued.
    void AnswerMessageBox(int nResult);
    // OK on this file (a relative path is taken from the current directory).
    void ChooseFile(std::string strPath);
    void CancelFileDialog();
    // The next message box is shown for real, modal as without a responder, and fnWhileShown runs
    // inside its loop (a user acting while the box is up); the box then takes its answer as usual.
    void DriveMessageBox(std::function<void()> fnWhileShown);
    // fnDrive receives the live dialog inside its modal loop, after OnInitDialog, and works it:
    // fills fields (framework::test::SetItemText) and presses buttons (framework::test::Click). A dialog still
    // open when fnDrive returns is cancelled and counted as unanswered.
    void DriveDialog(std::function<void(CDialog&)> fnDrive);

    const std::vector<MessageBoxShown>& MessageBoxes() const { return m_boxes; }
    const std::vector<FileDialogShown>& FileDialogs() const { return m_fileDialogs; }
    const std::vector<DialogShown>& Dialogs() const { return m_dialogs; }
    // Interactions that found no answer queued. They were answered as a cautious user would:
    // IDOK for a box with one button, IDNO or IDCANCEL otherwise, Cancel for dialogs.
    int Unanswered() const { return m_nUnanswered; }
    // TRUE when every queued answer was used.
    bool AllAnswersUsed() const;
    // The milliseconds of every Sleep the program called, in order (the sleeps still happened).
    const std::vector<DWORD>& Sleeps() const { return m_sleeps; }

    // ---- the hooks, used by the framework ---------------------------------------------------
    int RunModal(ModalInteraction& interaction) override;
    void Sleep(DWORD dwMilliseconds) override;

private:
    int AnswerBox(const ModalInteraction& box);
    int AnswerFileDialog(ModalInteraction& ask);
    int RunDialog(ModalInteraction& run);

    Hooks* m_pPrevious;
    std::deque<int> m_boxAnswers;
    std::deque<std::function<void()>> m_boxDrives;
    std::deque<std::optional<std::string>> m_fileAnswers;
    std::deque<std::function<void(CDialog&)>> m_dialogDrives;
    std::vector<MessageBoxShown> m_boxes;
    std::vector<FileDialogShown> m_fileDialogs;
    std::vector<DialogShown> m_dialogs;
    std::vector<DWORD> m_sleeps;
    int m_nUnanswered = 0;
};

} // namespace framework
