/*
 * Moves values between the controls of a dialog and its members, in the direction
 * m_bSaveAndValidate gives, and keeps what is needed to report and undo a failure. DDX_Text
 * records which control a member belongs to and, when reading, how to restore its old value.
 * DDV_MinMaxInt finds the field by the member's address, so it belongs after the DDX_Text call for
 * the same variable. Fail turns the later calls into no-ops; RollBack is a separate step for
 * whoever runs the exchange.
 */
#include <QLineEdit>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>

#include "platform/framework/dialog.h"
#include "platform/framework/window.h"

namespace {

constexpr const char* kIntegerPrompt = "Please enter an integer.";
constexpr const char* kRangePrompt = "Please enter an integer between %d and %d.";

// Decimal text with blanks around it and an optional sign; nothing else, and within int.
bool ParseInt(const char* psz, int* pValue)
{
    // The cast matters: isspace is undefined for a negative char, which bytes above 127 can be.
    while (*psz && std::isspace(static_cast<unsigned char>(*psz)))
        ++psz;
    if (!*psz)
        return false;
    char* pEnd = nullptr;
    // strtol sets errno on overflow but never clears it, so an old ERANGE would refuse a good
    // number.
    errno = 0;
    const long n = std::strtol(psz, &pEnd, 10);
    // Text without digits leaves pEnd at the start. The int limits count where long is wider:
    // 2147483648 fits a 64-bit long but is refused here.
    if (pEnd == psz || errno == ERANGE || n < INT_MIN || n > INT_MAX)
        return false;
    while (*pEnd && std::isspace(static_cast<unsigned char>(*pEnd)))
        ++pEnd;
    // Anything left after the blanks refuses the text: "12 " is read as 12, while "12a" and "1 2"
    // fail. The output is written only on success.
    if (*pEnd)
        return false;
    *pValue = int(n);
    return true;
}

void ShowPrompt(CDataExchange* pDX, const char* pszPrompt)
{
    pDX->m_pDlgWnd->MessageBox(pszPrompt, nullptr, MB_OK | MB_ICONEXCLAMATION);
}

} // namespace

CDataExchange::CDataExchange(CWnd* pDlgWnd, BOOL bSaveAndValidate)
    : m_bSaveAndValidate(bSaveAndValidate), m_pDlgWnd(pDlgWnd)
{
}

HWND CDataExchange::PrepareCtrl(int nIDC)
{
    CWnd* pControl = m_pDlgWnd ? m_pDlgWnd->GetDlgItem(nIDC) : nullptr;
    if (!pControl)
        return nullptr;
    // Set only for a control that exists, so Fail does not fall back on an id that was not found.
    m_idLastControl = nIDC;
    return pControl->GetSafeHwnd();
}

HWND CDataExchange::PrepareEditCtrl(int nIDC) { return PrepareCtrl(nIDC); }

// One entry per member: exchanging it again replaces the control, so the latest one gets the
// focus.
void CDataExchange::NoteControl(const void* pValue, int nIDC)
{
    for (auto& entry : m_valueControls) {
        if (entry.first == pValue) {
            entry.second = nIDC;
            return;
        }
    }
    m_valueControls.emplace_back(pValue, nIDC);
}

void CDataExchange::NoteUndo(std::function<void()> fnUndo) { m_undo.push_back(std::move(fnUndo)); }

void CDataExchange::RollBack()
{
    // Newest first, so a member read twice ends at its first value: after 5, 7, 9 the undo steps
    // set 7 and then 5.
    for (auto it = m_undo.rbegin(); it != m_undo.rend(); ++it)
        (*it)();
    m_undo.clear();
}

void CDataExchange::Fail(const void* pValue)
{
    m_bFailed = TRUE;
    // The fallback when pValue is null or was never noted. The exchange counts as failed even if
    // no control is found.
    int nIDC = m_idLastControl;
    for (const auto& entry : m_valueControls) {
        if (pValue && entry.first == pValue)
            nIDC = entry.second;
    }
    CWnd* pControl = m_pDlgWnd ? m_pDlgWnd->GetDlgItem(nIDC) : nullptr;
    if (!pControl)
        return;
    pControl->SetFocus();
    if (auto* pEdit = qobject_cast<QLineEdit*>(pControl->GetFrameworkWindow()->widget()))
        pEdit->selectAll();
}

void DDX_Text(CDataExchange* pDX, int nIDC, int& value)
{
    if (!pDX || pDX->HasFailed())
        return;
    CWnd* pControl = CWnd::FromHandle(pDX->PrepareEditCtrl(nIDC));
    // A missing control is no failure: the member stays as it is and the exchange goes on.
    if (!pControl)
        return;
    pDX->NoteControl(&value, nIDC);
    if (!pDX->m_bSaveAndValidate) {
        CString str;
        str.Format("%d", value);
        pControl->SetWindowText(str);
        return;
    }
    CString str;
    pControl->GetWindowText(str);
    int n = 0;
    if (!ParseInt(str, &n)) {
        // The prompt comes first, so the focus is set after the message box has closed.
        ShowPrompt(pDX, kIntegerPrompt);
        pDX->Fail(&value);
        return;
    }
    // The old value is copied into the closure but the member is held by reference, so it must
    // outlive the exchange.
    pDX->NoteUndo([&value, nOld = value] { value = nOld; });
    value = n;
}

void DDX_Text(CDataExchange* pDX, int nIDC, CString& value)
{
    if (!pDX || pDX->HasFailed())
        return;
    CWnd* pControl = CWnd::FromHandle(pDX->PrepareEditCtrl(nIDC));
    if (!pControl)
        return;
    pDX->NoteControl(&value, nIDC);
    if (pDX->m_bSaveAndValidate) {
        // Noted before the read, because GetWindowText writes straight into the member.
        pDX->NoteUndo([&value, strOld = value] { value = strOld; });
        pControl->GetWindowText(value);
    }
    else
        pControl->SetWindowText(value);
}

// The value comes by reference because its address is the key to its control. It already holds the
// refused number here; RollBack restores the old one.
void DDV_MinMaxInt(CDataExchange* pDX, const int& value, int minVal, int maxVal)
{
    if (!pDX || pDX->HasFailed() || !pDX->m_bSaveAndValidate)
        return;
    if (value >= minVal && value <= maxVal)
        return;
    CString strPrompt;
    strPrompt.Format(kRangePrompt, minVal, maxVal);
    ShowPrompt(pDX, strPrompt);
    pDX->Fail(&value);
}
