#include "platform/framework/bars.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QWindow>

#include <algorithm>

#include "platform/framework/barwidgets.h"
#include "platform/framework/framewindow.h"
#include "platform/framework/window.h"
#include "platform/framework/wndclass.h"
#include "res/winres.h"

IMPLEMENT_DYNAMIC(CControlBar, CWnd)
IMPLEMENT_DYNAMIC(CToolBar, CControlBar)
IMPLEMENT_DYNAMIC(CStatusBar, CControlBar)

namespace framework {
namespace {

constexpr DWORD kBarStyleMask = 0xFFFF | CBRS_GRIPPER;

// Shows a button's prompt while the mouse is over it, as menus do for their items.
class FlyByFilter : public QObject {
public:
    FlyByFilter(QObject* pParent, UINT nID) : QObject(pParent), m_nID(nID) {}
    bool eventFilter(QObject* pObject, QEvent* pEvent) override
    {
        if (pEvent->type() == QEvent::Enter || pEvent->type() == QEvent::Leave) {
            if (CFrameWnd* pFrame = FrameOfWidget(qobject_cast<QWidget*>(pObject)))
                pFrame->SetTrackedCommand(pEvent->type() == QEvent::Enter ? m_nID : AFX_IDS_IDLEMESSAGE);
        }
        return false;
    }

private:
    UINT m_nID;
};

// A tool window that never takes the keyboard focus: keys stay with the frame.
constexpr Qt::WindowFlags kFloatingFlags = Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                           Qt::WindowCloseButtonHint | Qt::WindowDoesNotAcceptFocus;
// Room the window manager takes beside a caption (icon and buttons), in lines of text.
constexpr int kCaptionButtonsInLines = 8;

// Docked again, the bar takes the size its area gives it.
void FreeDockedSize(QToolBar* pBar)
{
    pBar->setMinimumSize(0, 0);
    pBar->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
}

bool IsFloatingToolWindow(const QToolBar* pBar)
{
    return pBar->windowFlags() == (kFloatingFlags | Qt::Window);
}

// Qt floats a dragged bar as a frameless window the window manager does not see, and makes it
// one again whenever a drag of it ends; after each such change it becomes the tool window.
class FloatWatcher : public QObject {
public:
    explicit FloatWatcher(QToolBar* pBar) : QObject(pBar), m_pBar(pBar)
    {
        pBar->installEventFilter(this);
        QObject::connect(pBar, &QToolBar::topLevelChanged, this, [this](bool bFloating) {
            if (bFloating)
                Later();
            else
                FreeDockedSize(m_pBar);
        });
    }
    bool eventFilter(QObject*, QEvent* pEvent) override
    {
        if (pEvent->type() == QEvent::MouseButtonRelease)
            Later();
        return false;
    }

private:
    void Later()
    {
        QTimer::singleShot(0, m_pBar, [pBar = m_pBar] { MakeFloatingToolWindow(pBar); });
    }
    QToolBar* m_pBar;
};

QString Tip(UINT nID) { return FromLocal(CString(ResourceSubString(LoadStringResource(nID), 1))); }

} // namespace

ToolBarWindow* ToolBarWindowOf(const CToolBar* pBar) { return dynamic_cast<ToolBarWindow*>(pBar->GetFrameworkWindow()); }

StatusBarWindow* StatusBarWindowOf(const CStatusBar* pBar)
{
    return dynamic_cast<StatusBarWindow*>(pBar->GetFrameworkWindow());
}

} // namespace framework

using framework::FrameWindowOf;

// ---- CControlBar -------------------------------------------------------------------------------

CControlBar::CControlBar() = default;

CControlBar::~CControlBar()
{
    if (m_pDockSite && CWnd::FromHandle(m_pDockSite->GetSafeHwnd()) == m_pDockSite)
        m_pDockSite->RemoveControlBar(this);
}

BOOL CControlBar::CreateBar(std::unique_ptr<framework::Window> pWindow, CWnd* pParentWnd, DWORD dwStyle, UINT nID)
{
    auto* pFrame = dynamic_cast<CFrameWnd*>(pParentWnd);
    if (!pFrame || !FrameWindowOf(pFrame))
        return FALSE;
    m_dwBarStyle = dwStyle & framework::kBarStyleMask;
    m_pDockSite = pFrame;
    QWidget* pWidget = pWindow->widget();
    CREATESTRUCT cs{};
    cs.hMenu = reinterpret_cast<HMENU>(std::uintptr_t(nID));
    cs.hwndParent = pFrame->GetSafeHwnd();
    cs.style = LONG(dwStyle | WS_CHILD);
    if (!CreateFrameworkWindow(std::move(pWindow), cs, pFrame))
        return FALSE;
    pWidget->setVisible((dwStyle & WS_VISIBLE) != 0);
    pFrame->AddControlBar(this);
    return TRUE;
}

void CControlBar::OnDestroy()
{
    if (m_pDockSite)
        m_pDockSite->RemoveControlBar(this);
    CWnd::OnDestroy();
}


void CControlBar::EnableDocking(DWORD dwDockStyle)
{
    if (auto* pBar = qobject_cast<QToolBar*>(GetFrameworkWindow() ? GetFrameworkWindow()->widget() : nullptr)) {
        pBar->setAllowedAreas(framework::ToolBarAreasOfStyle(dwDockStyle));
        pBar->setMovable((dwDockStyle & CBRS_ALIGN_ANY) != 0);
    }
}

void CControlBar::OnUpdateCmdUI(CFrameWnd*, BOOL) {}

// ---- CToolBar ----------------------------------------------------------------------------------

CToolBar::CToolBar() = default;

CToolBar::~CToolBar() = default;

BOOL CToolBar::Create(CWnd* pParentWnd, DWORD dwStyle, UINT nID)
{
    return CreateEx(pParentWnd, TBSTYLE_FLAT, dwStyle, CRect(0, 0, 0, 0), nID);
}

BOOL CToolBar::CreateEx(CWnd* pParentWnd, DWORD, DWORD dwStyle, CRect, UINT nID)
{
    auto* pFrame = dynamic_cast<CFrameWnd*>(pParentWnd);
    framework::FrameWindow* pFrameWindow = FrameWindowOf(pFrame);
    if (!pFrameWindow)
        return FALSE;
    auto* pBar = new QToolBar(pFrameWindow->frameWidget());
    pBar->setMovable(true);
    pBar->setFloatable(true);
    pBar->setAllowedAreas(Qt::AllToolBarAreas);
    pBar->setObjectName(QStringLiteral("toolbar%1").arg(pFrameWindow->frameWidget()->findChildren<QToolBar*>().size()));
    pBar->toggleViewAction()->setVisible(false);
    new framework::FloatWatcher(pBar);
    pFrameWindow->frameWidget()->addToolBar(framework::ToolBarAreaOfStyle(dwStyle), pBar);
    return CreateBar(std::make_unique<framework::ToolBarWindow>(pBar), pFrame, dwStyle, nID);
}

BOOL CToolBar::LoadToolBar(UINT nIDResource)
{
    framework::ToolBarWindow* pWindow = framework::ToolBarWindowOf(this);
    const ToolBarResource* pRes = FindToolBarResource(nIDResource);
    if (!pWindow || !pRes)
        return FALSE;
    QToolBar* pBar = pWindow->toolBar();
    pBar->clear();
    pWindow->m_buttons.clear();
    pBar->setIconSize(QSize(pRes->cxButton, pRes->cyButton));
    const QPixmap strip = framework::PixmapFromXpm(pRes->xpmBitmap);
    int nImage = 0;
    for (UINT nID : pRes->buttons) {
        if (nID == ID_SEPARATOR) {
            pBar->addSeparator();
            pWindow->m_buttons.push_back({nullptr, nID});
            continue;
        }
        auto* pAction = new QAction(pBar);
        const QString strTip = framework::Tip(nID);
        pAction->setText(strTip);
        pAction->setIconText(strTip);
        pAction->setToolTip((m_dwBarStyle & CBRS_TOOLTIPS) ? strTip : QString());
        pAction->setIcon(framework::CrispIcon(strip.copy(nImage * pRes->cxButton, 0, pRes->cxButton, pRes->cyButton)));
        ++nImage;
        pBar->addAction(pAction);
        pWindow->m_buttons.push_back({pAction, nID});
        QObject::connect(pAction, &QAction::triggered, pBar, [pBar, pAction, nID](bool bChecked) {
            // The update rule owns the pressed look, not the click.
            if (pAction->isCheckable())
                pAction->setChecked(!bChecked);
            if (CFrameWnd* pTarget = framework::FrameOfWidget(pBar))
                framework::PostCommandIfEnabled(pTarget, nID);
        });
        if (m_dwBarStyle & CBRS_FLYBY) {
            if (QWidget* pButton = pBar->widgetForAction(pAction))
                pButton->installEventFilter(new framework::FlyByFilter(pButton, nID));
        }
    }
    return TRUE;
}

void CToolBar::OnUpdateCmdUI(CFrameWnd* pTarget, BOOL bDisableIfNoHndler)
{
    framework::ToolBarWindow* pWindow = framework::ToolBarWindowOf(this);
    if (!pWindow || !pTarget)
        return;
    for (const framework::ToolButton& button : pWindow->m_buttons) {
        if (!button.pAction)
            continue;
        CCmdUI state;
        state.m_nID = button.nID;
        state.DoUpdate(pTarget, bDisableIfNoHndler);
        if (button.pAction->isEnabled() != (state.m_bEnabled != FALSE))
            button.pAction->setEnabled(state.m_bEnabled != FALSE);
        if (state.m_bCheckChanged) {
            const bool bChecked = state.m_nCheck != 0;
            if (!button.pAction->isCheckable())
                button.pAction->setCheckable(true);
            if (button.pAction->isChecked() != bChecked)
                button.pAction->setChecked(bChecked);
        }
    }
}

// ---- CStatusBar --------------------------------------------------------------------------------

CStatusBar::CStatusBar() = default;

CStatusBar::~CStatusBar() = default;

BOOL CStatusBar::Create(CWnd* pParentWnd, DWORD dwStyle, UINT nID)
{
    auto* pFrame = dynamic_cast<CFrameWnd*>(pParentWnd);
    framework::FrameWindow* pFrameWindow = FrameWindowOf(pFrame);
    if (!pFrameWindow)
        return FALSE;
    auto* pBar = new QStatusBar;
    pFrameWindow->frameWidget()->setStatusBar(pBar);
    return CreateBar(std::make_unique<framework::StatusBarWindow>(pBar), pFrame, dwStyle, nID);
}

BOOL CStatusBar::SetIndicators(const UINT* lpIDArray, int nIDCount)
{
    framework::StatusBarWindow* pWindow = framework::StatusBarWindowOf(this);
    if (!pWindow || nIDCount < 0 || (nIDCount > 0 && !lpIDArray))
        return FALSE;
    for (QLabel* pLabel : pWindow->m_panes) {
        pWindow->statusBar()->removeWidget(pLabel);
        delete pLabel;
    }
    pWindow->m_panes.clear();
    for (int i = 0; i < nIDCount; ++i) {
        auto* pLabel = new QLabel;
        if (lpIDArray[i] == ID_SEPARATOR) {
            pWindow->statusBar()->addWidget(pLabel, 1);
        } else {
            pLabel->setText(framework::FromLocal(LoadStringResource(lpIDArray[i])));
            pWindow->statusBar()->addPermanentWidget(pLabel);
        }
        pWindow->m_panes.push_back(pLabel);
    }
    return TRUE;
}

int CStatusBar::GetCount() const
{
    framework::StatusBarWindow* pWindow = framework::StatusBarWindowOf(this);
    return pWindow ? int(pWindow->m_panes.size()) : 0;
}

BOOL CStatusBar::SetPaneText(int nIndex, LPCSTR lpszNewText, BOOL bUpdate)
{
    framework::StatusBarWindow* pWindow = framework::StatusBarWindowOf(this);
    if (!pWindow || nIndex < 0 || nIndex >= int(pWindow->m_panes.size()))
        return FALSE;
    QLabel* pLabel = pWindow->m_panes[std::size_t(nIndex)];
    const QString str = framework::FromLocal(lpszNewText ? lpszNewText : "");
    if (pLabel->text() != str)
        pLabel->setText(str);
    if (bUpdate && pLabel->isVisible())
        pLabel->repaint();
    if (nIndex == 0 && m_pDockSite)
        m_pDockSite->NoteCustomMessage();
    return TRUE;
}

namespace framework {

void FloatToolBar(QToolBar* pBar, const QPoint& pos)
{
    QWidget* pFrame = pBar->parentWidget() ? pBar->parentWidget()->window() : nullptr;
    const bool bVisible = !pBar->isHidden();
    pBar->setAttribute(Qt::WA_ShowWithoutActivating);
    // With the frame as its parent the tool window is the frame's transient: it stays above it.
    pBar->setWindowFlags(kFloatingFlags);
    // A fresh native window: one left from Qt's drag still owes the bar the activation Qt asked
    // for when the drag ended, and paying it once mapped would take the keys from the frame
    // although the window manager never gives the bar the focus. The fresh one is also made
    // known to the window manager as a torn-off toolbar, which offers close only.
    pBar->createWinId();
    if (QWindow* pWindow = pBar->windowHandle()) {
        pWindow->setProperty(kXcbWindowTypeProperty, kXcbWindowTypeToolBar);
        pWindow->destroy();
    }
    pBar->move(pos);
    // Wide enough for the window manager to show the whole caption; not resizable, as the bar
    // keeps its one row of buttons.
    FreeDockedSize(pBar);
    // Window managers draw captions in a bold face.
    QFont font = pBar->font();
    font.setBold(true);
    const QFontMetrics metrics(font);
    const int cxCaption = metrics.horizontalAdvance(pBar->windowTitle()) + kCaptionButtonsInLines * metrics.height();
    pBar->setFixedSize(std::max(pBar->sizeHint().width(), cxCaption), pBar->sizeHint().height());
    pBar->setVisible(bVisible);
    if (pFrame && pFrame->isVisible())
        pFrame->activateWindow();
}

void DockToolBar(QToolBar* pBar)
{
    if (pBar->isWindow())
        pBar->setWindowFlags(Qt::Widget);
    FreeDockedSize(pBar);
}

void MakeFloatingToolWindow(QToolBar* pBar)
{
    if (!pBar || !pBar->isWindow() || IsFloatingToolWindow(pBar) || QGuiApplication::mouseButtons() != Qt::NoButton)
        return;
    // Qt's bar is frameless; the tool window's caption goes above the buttons, as tall as the
    // frame's own, so the buttons stay where the user let go of them.
    QPoint pos = pBar->pos();
    if (QWidget* pFrame = pBar->parentWidget() ? pBar->parentWidget()->window() : nullptr)
        pos -= pFrame->geometry().topLeft() - pFrame->frameGeometry().topLeft();
    FloatToolBar(pBar, pos);
}

} // namespace framework
