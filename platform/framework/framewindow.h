// The Qt side of a frame: a QMainWindow whose central widget is the frame's client area, with
// the menu bar built from the frame's menu resource.
#pragma once

#include <QMainWindow>
#include <QMenu>

#include <span>
#include <vector>

#include "platform/framework/window.h"
#include "res/winres.h"

class CFrameWnd;

namespace framework {

// The client area: the view and the frame's other children live here, placed by RecalcLayout.
class ClientArea : public QWidget {
public:
    explicit ClientArea(QWidget* pParent);

protected:
    void resizeEvent(QResizeEvent* pEvent) override;
};

class FrameWidget : public QMainWindow {
public:
    FrameWidget();

protected:
    // The close box asks the program: WM_CLOSE is posted, and the frame decides.
    void closeEvent(QCloseEvent* pEvent) override;
};

// A command of a menu item.
struct MenuCommand {
    QAction* pAction;
    UINT nID;
};

class FrameWindow : public Window {
public:
    explicit FrameWindow(FrameWidget* pWidget);

    QWidget* clientWidget() const override { return m_pClient; }
    FrameWidget* frameWidget() const { return static_cast<FrameWidget*>(widget()); }

    void BuildMenu(const MenuResource& menu, CFrameWnd* pFrame);
    const std::vector<MenuCommand>& MenuCommands() const { return m_menuCommands; }
    // Runs the update rules of a menu's own items, as when it opens.
    void UpdateMenu(QMenu* pMenu, CFrameWnd* pFrame);

private:
    void AddItems(QMenu* pMenu, std::span<const MenuItemResource> items, CFrameWnd* pFrame);

    ClientArea* m_pClient;
    std::vector<MenuCommand> m_menuCommands;
};

FrameWindow* FrameWindowOf(const CFrameWnd* pFrame);
// The frame a widget belongs to, or nullptr.
CFrameWnd* FrameOfWidget(const QWidget* pWidget);

// The side a bar's CBRS_ALIGN_ style names (the top when it names none).
Qt::ToolBarArea ToolBarAreaOfStyle(DWORD dwStyle);
// Sides a CBRS_ALIGN_ mask allows.
Qt::ToolBarAreas ToolBarAreasOfStyle(DWORD dwStyle);

// True while a menu of a frame is open.
bool IsFrameMenuOpen();
// A menu's own loop: while a menu of a frame is open, the caller is held here; posted messages
// are dispatched meanwhile, as in any modal loop. Returns at once when no menu is open.
void HoldWhileFrameMenuOpen();

// A command from a menu item or toolbar button: carried out only if its rule enables it, and
// then as a posted WM_COMMAND to the frame. Returns whether it was posted.
bool PostCommandIfEnabled(CFrameWnd* pFrame, UINT nID);

} // namespace framework
