/*
 * Runs modal dialogs built from templates. DoModal creates the window and its controls, sends
 * WM_INITDIALOG, runs Qt's event loop and then destroys everything. Button clicks are posted to
 * the dialog as WM_COMMAND, and the message map leads IDOK and IDCANCEL to OnOK and OnCancel,
 * which finish through EndDialog. m_nResult carries the answer back to DoModal, and m_bRunning
 * tells it whether the dialog was ended before the loop began. Data moves between members and
 * controls in UpdateData, at the start and again on OK.
 */
#include "platform/framework/dialog.h"

#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include "platform/framework/app.h"
#include "platform/framework/controls.h"
#include "platform/framework/hooks.h"
#include "platform/framework/runtime.h"
#include "platform/framework/window.h"
#include "res/winres.h"

IMPLEMENT_DYNAMIC(CDialog, CWnd)

BEGIN_MESSAGE_MAP(CDialog, CWnd)
    ON_COMMAND(IDOK, &CDialog::OnOK)
    ON_COMMAND(IDCANCEL, &CDialog::OnCancel)
END_MESSAGE_MAP()

namespace {

// A control of a dialog: a plain window the dialog creates from its template.
class CControlWnd : public CWnd {
public:
    BOOL CreateControl(std::unique_ptr<framework::Window> pWindow, CWnd* pDialog, const DialogItemTemplate& item)
    {
        CREATESTRUCT cs{};
        // As in Win32, a child window's hMenu holds its control id instead of a menu.
        cs.hMenu = reinterpret_cast<HMENU>(std::intptr_t(item.nID));
        cs.hwndParent = pDialog->GetSafeHwnd();
        cs.style = LONG(item.dwStyle | WS_CHILD);
        return CreateFrameworkWindow(std::move(pWindow), cs, pDialog);
    }
};

// While a modal window of the framework runs, the mouse shows the arrow even under a wait cursor.
class ArrowCursorScope {
public:
    ArrowCursorScope() : m_bActive(QGuiApplication::overrideCursor() != nullptr)
    {
        // Override cursors form a stack in Qt. The arrow is pushed only over an existing one, and
        // m_bActive remembers that, so the destructor pops only what this scope pushed.
        if (m_bActive)
            QGuiApplication::setOverrideCursor(Qt::ArrowCursor);
    }
    ~ArrowCursorScope()
    {
        if (m_bActive)
            QGuiApplication::restoreOverrideCursor();
    }
    ArrowCursorScope(const ArrowCursorScope&) = delete;
    ArrowCursorScope& operator=(const ArrowCursorScope&) = delete;

private:
    bool m_bActive;
};

} // namespace

CDialog::CDialog(UINT nIDTemplate, CWnd* pParentWnd) : m_nIDTemplate(nIDTemplate), m_pParentWnd(pParentWnd) {}

CDialog::~CDialog()
{
    if (GetSafeHwnd())
        DestroyWindow();
}

// The dialog's window comes first because each control needs its handle as parent. A failure part
// way leaves the window and the controls made so far for DoModal to clean up.
BOOL CDialog::BuildFromTemplate(CWnd* pOwner)
{
    const DialogTemplate* pTemplate = FindDialogTemplate(m_nIDTemplate);
    if (!pTemplate)
        return FALSE;
    QWidget* pOwnerWidget = pOwner && pOwner->GetFrameworkWindow() ? pOwner->GetFrameworkWindow()->widget() : nullptr;
    // The owner may be a child window, so its top-level window becomes the Qt parent.
    auto* pDialog = new framework::DialogWidget(pOwnerWidget ? pOwnerWidget->window() : nullptr);
    const QFont font = framework::DialogFont(*pTemplate);
    pDialog->setFont(font);
    const framework::DialogUnits du = framework::MeasureDialogUnits(font);
    pDialog->setFixedSize(du.X(pTemplate->cx), du.Y(pTemplate->cy));
    pDialog->setWindowTitle(framework::FromLocal(pTemplate->pszCaption));
    if (CWinApp* pApp = AfxGetApp(); pApp && pApp->m_pMainWnd && pApp->m_pMainWnd->GetFrameworkWindow())
        pDialog->setWindowIcon(pApp->m_pMainWnd->GetFrameworkWindow()->widget()->windowIcon());

    CREATESTRUCT cs{};
    cs.hwndParent = pOwner ? pOwner->GetSafeHwnd() : nullptr;
    cs.style = LONG(pTemplate->dwStyle);
    if (!CreateFrameworkWindow(std::make_unique<framework::DialogWindow>(pDialog), cs, nullptr))
        return FALSE;

    QWidget* pPreviousTabStop = nullptr;
    for (const DialogItemTemplate& item : pTemplate->items) {
        // With a base of 8 by 16 pixels, an item at 7, 7 sized 50 by 14 units lands at 14, 14 and
        // measures 100 by 28 pixels.
        const QRect rc(du.X(item.x), du.Y(item.y), du.X(item.cx), du.Y(item.cy));
        QWidget* pWidget = framework::CreateControlWidget(item, pDialog, rc);
        auto pControl = std::make_unique<CControlWnd>();
        if (!pControl->CreateControl(framework::CreateControlWindow(item, pWidget), this, item))
            return FALSE;
        if (auto* pButton = qobject_cast<QPushButton*>(pWidget)) {
            // The lambda keeps handles and the id by value, as pControl is moved into m_controls
            // below. The click is posted, so a command that ends the dialog does not run inside
            // the button's own signal.
            const HWND hDialog = m_hWnd;
            const HWND hButton = pControl->GetSafeHwnd();
            const int nID = item.nID;
            QObject::connect(pButton, &QPushButton::clicked, pButton, [hDialog, hButton, nID] {
                ::PostMessage(hDialog, WM_COMMAND, MAKEWPARAM(WORD(nID), BN_CLICKED), reinterpret_cast<LPARAM>(hButton));
            });
        }
        if (item.dwStyle & WS_TABSTOP) {
            // Linking each tab stop to the one before makes Tab follow the template's order: for
            // stops A, B and C the calls are (A, B) and (B, C).
            if (pPreviousTabStop)
                QWidget::setTabOrder(pPreviousTabStop, pWidget);
            pPreviousTabStop = pWidget;
        }
        m_controls.push_back(std::move(pControl));
    }
    return TRUE;
}

// Only the first tab stop in template order is considered. In an edit the text is selected, so
// typing replaces it.
void CDialog::FocusFirstTabStop()
{
    const DialogTemplate* pTemplate = FindDialogTemplate(m_nIDTemplate);
    if (!pTemplate)
        return;
    for (const DialogItemTemplate& item : pTemplate->items) {
        if (!(item.dwStyle & WS_TABSTOP))
            continue;
        if (CWnd* pControl = GetDlgItem(item.nID)) {
            pControl->SetFocus();
            if (auto* pEdit = qobject_cast<QLineEdit*>(pControl->GetFrameworkWindow()->widget()))
                pEdit->selectAll();
        }
        return;
    }
}

INT_PTR CDialog::DoModal()
{
    CWnd* pOwner = m_pParentWnd ? m_pParentWnd : AfxGetMainWnd();
    m_nResult = -1;
    if (!BuildFromTemplate(pOwner)) {
        DestroyWindow();
        m_controls.clear();
        return -1;
    }
    auto* pDialog = static_cast<framework::DialogWindow*>(GetFrameworkWindow())->dialog();

    // Both are set before WM_INITDIALOG because OnInitDialog may already call EndDialog. The loop
    // is then skipped and that result returned. IDCANCEL stands if the loop ends without
    // EndDialog.
    m_bRunning = TRUE;
    m_nResult = IDCANCEL;
    SendMessage(WM_INITDIALOG);
    if (m_bRunning) {
        framework::ModalInteraction run(framework::ModalInteraction::Kind::Dialog);
        run.pDialog = this;
        run.nIDTemplate = m_nIDTemplate;
        run.fnRun = [this, pDialog] {
            // Both scopes last exactly as long as exec(), so the cursor is restored before
            // RunModal's caller goes on.
            framework::ModalScope modal;
            ArrowCursorScope arrow;
            // Window managers activate a new modal window; without one (offscreen, a bare X
            // server) the dialog takes the keyboard itself.
            QTimer::singleShot(0, pDialog, [pDialog] { pDialog->activateWindow(); });
            pDialog->setModal(true);
            pDialog->exec();
            return m_nResult;
        };
        m_nResult = framework::RunModal(run);
    }
    m_bRunning = FALSE;
    // The windows go before the objects that own them. After DoModal the controls can no longer be
    // read, so callers use the members that UpdateData filled.
    DestroyWindow();
    m_controls.clear();
    return m_nResult;
}

void CDialog::EndDialog(int nResult)
{
    // The result must be stored before done(), which makes exec() return. With no dialog window,
    // only the result and the flag change.
    m_nResult = nResult;
    m_bRunning = FALSE;
    auto* pWindow = dynamic_cast<framework::DialogWindow*>(GetFrameworkWindow());
    if (framework::DialogWidget* pDialog = pWindow ? pWindow->dialog() : nullptr)
        pDialog->done(nResult);
}

LRESULT CDialog::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_INITDIALOG) {
        // An override returns FALSE when it has set the focus itself. m_bRunning is tested again
        // because OnInitDialog may have ended the dialog.
        const BOOL bFocusFirst = OnInitDialog();
        if (bFocusFirst && m_bRunning)
            FocusFirstTabStop();
        return bFocusFirst;
    }
    return CWnd::WindowProc(message, wParam, lParam);
}

BOOL CDialog::OnInitDialog()
{
    // Fills the controls from the members, so an override has to set its members before calling
    // this one.
    UpdateData(FALSE);
    return TRUE;
}

void CDialog::OnOK()
{
    // A failed exchange leaves the dialog open for the user to correct the entry.
    if (!UpdateData(TRUE))
        return;
    EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

// TRUE reads the controls into the members, FALSE goes the other way. The outcome is taken from dx
// once DoDataExchange has returned, and RollBack runs only after a failure.
BOOL CDialog::UpdateData(BOOL bSaveAndValidate)
{
    CDataExchange dx(this, bSaveAndValidate);
    DoDataExchange(&dx);
    if (!dx.HasFailed())
        return TRUE;
    dx.RollBack();
    return FALSE;
}

void CDialog::DoDataExchange(CDataExchange*) {}
