#include "tests/support/responder.h"

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QTimer>
#include <chrono>
#include <memory>
#include <thread>

#include "platform/framework/controls.h"
#include "platform/framework/dialog.h"
#include "platform/win32/msgbox.h"

namespace framework {

Responder::Responder() : m_pPrevious(Hooks::Install(this)) {}

Responder::~Responder()
{
    if (Hooks::Current() == this)
        Hooks::Install(m_pPrevious);
}

void Responder::AnswerMessageBox(int nResult) { m_boxAnswers.push_back(nResult); }

void Responder::DriveMessageBox(std::function<void()> fnWhileShown) { m_boxDrives.push_back(std::move(fnWhileShown)); }


void Responder::ChooseFile(std::string strPath) { m_fileAnswers.emplace_back(std::move(strPath)); }

void Responder::CancelFileDialog() { m_fileAnswers.emplace_back(std::nullopt); }

void Responder::DriveDialog(std::function<void(CDialog&)> fnDrive) { m_dialogDrives.push_back(std::move(fnDrive)); }

bool Responder::AllAnswersUsed() const
{
    return m_boxAnswers.empty() && m_boxDrives.empty() && m_fileAnswers.empty() && m_dialogDrives.empty();
}

namespace {
// The front of a queue, taken out; an empty T when the queue is empty.
template <class T>
T TakeFront(std::deque<T>& queue)
{
    if (queue.empty())
        return T();
    T front = std::move(queue.front());
    queue.pop_front();
    return front;
}

// Runs fn inside the modal loop that fnRun enters, once that loop is up and has handled what the
// interaction queued for its start (a dialog takes the keyboard), then ends the loop with fnEnd
// if fn left it open.
int RunWhileShown(const std::function<int()>& fnRun, const std::function<void()>& fn,
                  const std::function<void(QWidget*)>& fnEnd)
{
    const auto pRunning = std::make_shared<bool>(true);
    const auto fnAct = [pRunning, &fn, &fnEnd] {
        if (!*pRunning)
            return;
        QPointer<QWidget> pModal = QApplication::activeModalWidget();
        fn();
        // Read once: the pointer is null if fn closed the dialog for good.
        QWidget* pStillModal = pModal.data();
        if (*pRunning && pStillModal && pStillModal->isVisible())
            fnEnd(pStillModal);
    };
    QTimer::singleShot(0, qApp, [pRunning, fnAct] {
        if (*pRunning)
            QTimer::singleShot(0, qApp, fnAct);
    });
    const int nResult = fnRun();
    *pRunning = false;
    return nResult;
}
} // namespace

int Responder::RunModal(ModalInteraction& interaction)
{
    switch (interaction.kind) {
    case ModalInteraction::Kind::MessageBox: return AnswerBox(interaction);
    case ModalInteraction::Kind::FileDialog: return AnswerFileDialog(interaction);
    case ModalInteraction::Kind::Dialog: return RunDialog(interaction);
    }
    return IDCANCEL;
}

void Responder::Sleep(DWORD dwMilliseconds)
{
    m_sleeps.push_back(dwMilliseconds);
    if (dwMilliseconds == 0)
        std::this_thread::yield();
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(dwMilliseconds));
}

// A driven box is shown for real, closed once its drive is done; either way the answer comes
// from the queue.
int Responder::AnswerBox(const ModalInteraction& box)
{
    if (std::function<void()> fnWhileShown = TakeFront(m_boxDrives)) {
        RunWhileShown(box.fnRun, fnWhileShown, [](QWidget* pBox) {
            if (auto* pDialog = qobject_cast<QDialog*>(pBox))
                pDialog->done(QDialog::Accepted);
        });
    }
    const HWND hOwner = box.hOwner;
    const char* pszText = box.pszText;
    const char* pszCaption = box.pszCaption;
    const UINT nType = box.nType;
    int nResult;
    if (!m_boxAnswers.empty()) {
        nResult = m_boxAnswers.front();
        m_boxAnswers.pop_front();
    } else {
        ++m_nUnanswered;
        switch (nType & MB_TYPEMASK) {
        case MB_YESNO:
            nResult = IDNO;
            break;
        case MB_OKCANCEL:
            nResult = IDCANCEL;
            break;
        default:
            nResult = IDOK;
            break;
        }
    }
    m_boxes.push_back(MessageBoxShown{hOwner, pszText ? pszText : "", pszCaption ? pszCaption : "",
                                      win32::MessageBoxReason(), nType, nResult});
    return nResult;
}

int Responder::AnswerFileDialog(ModalInteraction& ask)
{
    std::optional<std::string> answer;
    if (!m_fileAnswers.empty()) {
        answer = std::move(m_fileAnswers.front());
        m_fileAnswers.pop_front();
    } else {
        ++m_nUnanswered;
    }
    m_fileDialogs.push_back(FileDialogShown{ask.bOpen, ask.pszFilter ? ask.pszFilter : "", ask.dwFlags, answer.value_or("")});
    ask.strChosen = answer.value_or("");
    return answer ? IDOK : IDCANCEL;
}

// A dialog without a drive is cancelled unseen; a drive that leaves it open cancels it. Both
// count as unanswered.
int Responder::RunDialog(ModalInteraction& run)
{
    int nResult = IDCANCEL;
    if (std::function<void(CDialog&)> fnDrive = TakeFront(m_dialogDrives)) {
        CDialog& dlg = *run.pDialog;
        nResult = RunWhileShown(run.fnRun, [&dlg, &fnDrive] { fnDrive(dlg); }, [this, &dlg](QWidget*) {
            ++m_nUnanswered;
            dlg.EndDialog(IDCANCEL);
        });
    } else {
        ++m_nUnanswered;
    }
    CString strCaption;
    run.pDialog->GetWindowText(strCaption);
    m_dialogs.push_back(DialogShown{run.nIDTemplate, strCaption.str(), nResult});
    return nResult;
}

} // namespace framework
