#include "platform/framework/framewindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QMenuBar>
#include <QResizeEvent>

#include "platform/framework/frame.h"
#include "platform/framework/runtime.h"
#include "platform/framework/wnd.h"

namespace framework {
namespace {

// The loop that holds a caller while a frame's menu is open; a menu closing ends it, and the
// holder looks again (a submenu may close while its parent stays open).
QEventLoop* g_pMenuLoop = nullptr;

void OnFrameMenuHidden()
{
    if (g_pMenuLoop)
        QMetaObject::invokeMethod(g_pMenuLoop, &QEventLoop::quit, Qt::QueuedConnection);
}

} // namespace

// A central widget left without room is parked off the window at its old size, and no resize
// tells the frame: the view and the slider would stay laid out for a window that is gone. With
// at least one pixel each way it is never parked, and the frame cannot shrink past its bars.
ClientArea::ClientArea(QWidget* pParent) : QWidget(pParent) { setMinimumSize(1, 1); }

void ClientArea::resizeEvent(QResizeEvent* pEvent)
{
    QWidget::resizeEvent(pEvent);
    Window* pWindow = WindowOfWidget(this);
    if (!pWindow || !pWindow->m_pWnd)
        return;
    const QRect rc = ToDevice(QRect(QPoint(0, 0), size()), DevicePixelRatio(this));
    // As Win32 sends WM_SIZE from inside the move that caused it, the layout follows at once.
    pWindow->m_pWnd->SendMessage(WM_SIZE, 0, MAKELPARAM(WORD(rc.width()), WORD(rc.height())));
}

FrameWidget::FrameWidget()
{
    setContextMenuPolicy(Qt::PreventContextMenu);
    setDockOptions(QMainWindow::AnimatedDocks);
}

void FrameWidget::closeEvent(QCloseEvent* pEvent)
{
    pEvent->ignore();
    if (Window* pWindow = WindowOfWidget(this))
        PostMessage(pWindow->m_hWnd, WM_CLOSE, 0, 0);
}

FrameWindow::FrameWindow(FrameWidget* pWidget) : Window(pWidget), m_pClient(new ClientArea(pWidget))
{
    pWidget->setCentralWidget(m_pClient);
}

FrameWindow* FrameWindowOf(const CFrameWnd* pFrame)
{
    return pFrame ? dynamic_cast<FrameWindow*>(pFrame->GetFrameworkWindow()) : nullptr;
}

void FrameWindow::BuildMenu(const MenuResource& menu, CFrameWnd* pFrame)
{
    QMenuBar* pBar = frameWidget()->menuBar();
    for (const MenuItemResource& popup : menu.popups) {
        QMenu* pMenu = pBar->addMenu(FromLocal(popup.pszText));
        AddItems(pMenu, popup.Items(), pFrame);
    }
}

CFrameWnd* FrameOfWidget(const QWidget* pWidget)
{
    // Looked up at the time of the signal: nothing answers for a frame that is going away.
    for (const QWidget* p = pWidget; p;) {
        Window* pWindow = WindowOfWidget(p);
        if (!pWindow)
            return nullptr;
        if (auto* pFrame = dynamic_cast<CFrameWnd*>(pWindow->m_pWnd))
            return pFrame;
        // On from the window's own widget, which may be gone already.
        const QWidget* pOwn = pWindow->widget();
        p = pOwn ? pOwn->parentWidget() : nullptr;
    }
    return nullptr;
}

void FrameWindow::AddItems(QMenu* pMenu, std::span<const MenuItemResource> items, CFrameWnd* pFrame)
{
    QObject::connect(pMenu, &QMenu::aboutToShow, pMenu, [pMenu] {
        if (CFrameWnd* p = FrameOfWidget(pMenu))
            FrameWindowOf(p)->UpdateMenu(pMenu, p);
    });
    QObject::connect(pMenu, &QMenu::aboutToHide, pMenu, [pMenu] {
        if (CFrameWnd* p = FrameOfWidget(pMenu))
            p->SetTrackedCommand(AFX_IDS_IDLEMESSAGE);
        OnFrameMenuHidden();
    });
    for (const MenuItemResource& item : items) {
        if (item.IsSeparator()) {
            pMenu->addSeparator();
        } else if (item.IsPopup()) {
            AddItems(pMenu->addMenu(FromLocal(item.pszText)), item.Items(), pFrame);
        } else {
            QAction* pAction = pMenu->addAction(FromLocal(item.pszText));
            const UINT nID = item.nID;
            pAction->setEnabled((item.nFlags & MF_GRAYED) == 0);
            m_menuCommands.push_back(MenuCommand{pAction, nID});
            QObject::connect(pAction, &QAction::triggered, pMenu, [pMenu, pAction, nID](bool bChecked) {
                // Qt toggles a checkable item itself; the update rule owns the check mark.
                if (pAction->isCheckable())
                    pAction->setChecked(!bChecked);
                if (CFrameWnd* p = FrameOfWidget(pMenu))
                    PostCommandIfEnabled(p, nID);
            });
            QObject::connect(pAction, &QAction::hovered, pMenu, [pMenu, nID] {
                if (CFrameWnd* p = FrameOfWidget(pMenu))
                    p->SetTrackedCommand(nID);
            });
        }
    }
}

bool IsFrameMenuOpen()
{
    auto* pMenu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    return pMenu && pMenu->isVisible() && FrameOfWidget(pMenu);
}

void HoldWhileFrameMenuOpen()
{
    if (g_pMenuLoop)
        return;
    ModalScope modal;
    while (IsFrameMenuOpen()) {
        QEventLoop loop;
        g_pMenuLoop = &loop;
        loop.exec();
        g_pMenuLoop = nullptr;
    }
}

void FrameWindow::UpdateMenu(QMenu* pMenu, CFrameWnd* pFrame)
{
    for (const MenuCommand& command : m_menuCommands) {
        if (command.pAction->parent() != pMenu)
            continue;
        CCmdUI state;
        state.m_nID = command.nID;
        pFrame->UpdateCommandUI(state);
        command.pAction->setEnabled(state.m_bEnabled != FALSE);
        if (state.m_bCheckChanged) {
            command.pAction->setCheckable(state.m_nCheck != 0);
            command.pAction->setChecked(state.m_nCheck != 0);
        }
    }
}

Qt::ToolBarArea ToolBarAreaOfStyle(DWORD dwStyle)
{
    if (dwStyle & CBRS_ALIGN_TOP)
        return Qt::TopToolBarArea;
    if (dwStyle & CBRS_ALIGN_BOTTOM)
        return Qt::BottomToolBarArea;
    if (dwStyle & CBRS_ALIGN_LEFT)
        return Qt::LeftToolBarArea;
    if (dwStyle & CBRS_ALIGN_RIGHT)
        return Qt::RightToolBarArea;
    return Qt::TopToolBarArea;
}

Qt::ToolBarAreas ToolBarAreasOfStyle(DWORD dwStyle)
{
    Qt::ToolBarAreas areas;
    if (dwStyle & CBRS_ALIGN_TOP)
        areas |= Qt::TopToolBarArea;
    if (dwStyle & CBRS_ALIGN_BOTTOM)
        areas |= Qt::BottomToolBarArea;
    if (dwStyle & CBRS_ALIGN_LEFT)
        areas |= Qt::LeftToolBarArea;
    if (dwStyle & CBRS_ALIGN_RIGHT)
        areas |= Qt::RightToolBarArea;
    return areas;
}

bool PostCommandIfEnabled(CFrameWnd* pFrame, UINT nID)
{
    CCmdUI state;
    state.m_nID = nID;
    pFrame->UpdateCommandUI(state);
    if (!state.m_bEnabled)
        return false;
    return PostMessage(pFrame->GetSafeHwnd(), WM_COMMAND, MAKEWPARAM(WORD(nID), 0), 0) != FALSE;
}

} // namespace framework
