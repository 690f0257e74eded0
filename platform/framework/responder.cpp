/*
 * Answers message boxes, file dialogs and other dialogs from queues filled in advance, and records
 * what was shown. Construction puts the object in place as the current hooks. Each Take method
 * removes the oldest entry of its queue, so answers must be queued in the order the dialogs will
 * appear.
 */
#include "platform/framework/responder.h"

#include "platform/win32/msgbox.h"

namespace framework {

Responder::Responder() : m_pPrevious(Hooks::Install(this)) {}

Responder::~Responder()
{
    // Hooks installed later stay in place; the previous ones return only if this object is still
    // current.
    if (Hooks::Current() == this)
        Hooks::Install(m_pPrevious);
}

void Responder::AnswerMessageBox(int nResult) { m_boxAnswers.push_back(nResult); }

void Responder::DriveMessageBox(std::function<void()> fnWhileShown) { m_boxDrives.push_back(std::move(fnWhileShown)); }

std::function<void()> Responder::TakeMessageBoxDrive()
{
    if (m_boxDrives.empty())
        return nullptr;
    auto fn = std::move(m_boxDrives.front());
    m_boxDrives.pop_front();
    return fn;
}

void Responder::ChooseFile(std::string strPath) { m_fileAnswers.emplace_back(std::move(strPath)); }

void Responder::CancelFileDialog() { m_fileAnswers.emplace_back(std::nullopt); }

void Responder::DriveDialog(std::function<void(CDialog&)> fnDrive) { m_dialogDrives.push_back(std::move(fnDrive)); }

bool Responder::AllAnswersUsed() const
{
    // Says nothing of dialogs that found no answer; those are counted in m_nUnanswered.
    return m_boxAnswers.empty() && m_boxDrives.empty() && m_fileAnswers.empty() && m_dialogDrives.empty();
}

int Responder::TakeMessageBoxAnswer(HWND hOwner, const char* pszText, const char* pszCaption, UINT nType)
{
    int nResult;
    if (!m_boxAnswers.empty()) {
        nResult = m_boxAnswers.front();
        m_boxAnswers.pop_front();
    } else {
        // With nothing queued the result still fits the buttons: IDNO for MB_YESNO, IDCANCEL for
        // MB_OKCANCEL, otherwise IDOK.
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

std::optional<std::string> Responder::TakeFileAnswer(bool bOpen, const char* pszFilter, DWORD dwFlags)
{
    // Stays nullopt both for a queued cancel and for an empty queue; only the latter raises
    // m_nUnanswered.
    std::optional<std::string> answer;
    if (!m_fileAnswers.empty()) {
        answer = std::move(m_fileAnswers.front());
        m_fileAnswers.pop_front();
    } else {
        ++m_nUnanswered;
    }
    m_fileDialogs.push_back(FileDialogShown{bOpen, pszFilter ? pszFilter : "", dwFlags, answer.value_or("")});
    return answer;
}

std::function<void(CDialog&)> Responder::TakeDialogDrive()
{
    if (m_dialogDrives.empty())
        return nullptr;
    // Taken off the queue before the caller runs it, so a drive can queue further ones.
    auto fn = std::move(m_dialogDrives.front());
    m_dialogDrives.pop_front();
    return fn;
}

void Responder::RecordDialog(UINT nIDTemplate, std::string strCaption, int nResult)
{
    m_dialogs.push_back(DialogShown{nIDTemplate, std::move(strCaption), nResult});
}

} // namespace framework
