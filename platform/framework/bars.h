// Control bars: toolbars and the status bar of a frame.
#pragma once

#include <vector>

#include "platform/framework/commctrl.h"
#include "platform/framework/frame.h"

class CControlBar : public CWnd {
    DECLARE_DYNAMIC(CControlBar)

public:
    CControlBar();
    ~CControlBar() override;

    DWORD GetBarStyle() const { return m_dwBarStyle; }
    // Sides this bar may dock to (CBRS_ALIGN_*); 0 keeps it where it is.
    void EnableDocking(DWORD dwDockStyle);
    // The idle pass: buttons run their update rules on pTarget's route.
    virtual void OnUpdateCmdUI(CFrameWnd* pTarget, BOOL bDisableIfNoHndler);

    CFrameWnd* m_pDockSite = nullptr;

protected:
    // Creates the bar's window in pParentWnd, which must be a frame.
    BOOL CreateBar(std::unique_ptr<framework::Window> pWindow, CWnd* pParentWnd, DWORD dwStyle, UINT nID);
    void OnDestroy() override;

    DWORD m_dwBarStyle = 0;
};

// A toolbar: a row of buttons, each a command with a picture, a tooltip (the tip part of the
// command's string) and a status bar prompt (the part before it). Buttons follow their update
// rules in the idle pass: disabled, or shown pressed when checked.
class CToolBar : public CControlBar {
    DECLARE_DYNAMIC(CToolBar)

public:
    CToolBar();
    ~CToolBar() override;

    BOOL Create(CWnd* pParentWnd, DWORD dwStyle = WS_CHILD | WS_VISIBLE | CBRS_TOP, UINT nID = AFX_IDW_TOOLBAR);
    BOOL CreateEx(CWnd* pParentWnd, DWORD dwCtrlStyle = TBSTYLE_FLAT,
                  DWORD dwStyle = WS_CHILD | WS_VISIBLE | CBRS_ALIGN_TOP, CRect rcBorders = CRect(0, 0, 0, 0),
                  UINT nID = AFX_IDW_TOOLBAR);
    // Builds the buttons from toolbar resource nIDResource (its button list and bitmap).
    BOOL LoadToolBar(UINT nIDResource);

    void OnUpdateCmdUI(CFrameWnd* pTarget, BOOL bDisableIfNoHndler) override;
};

// A status bar with message panes; pane 0 carries prompts and "Ready".
class CStatusBar : public CControlBar {
    DECLARE_DYNAMIC(CStatusBar)

public:
    CStatusBar();
    ~CStatusBar() override;

    BOOL Create(CWnd* pParentWnd, DWORD dwStyle = WS_CHILD | WS_VISIBLE | CBRS_BOTTOM,
                UINT nID = AFX_IDW_STATUS_BAR);
    // One pane per id; ID_SEPARATOR is a stretching message pane, other ids show their string.
    BOOL SetIndicators(const UINT* lpIDArray, int nIDCount);
    int GetCount() const;
    // bUpdate repaints the pane before the call returns.
    BOOL SetPaneText(int nIndex, LPCSTR lpszNewText, BOOL bUpdate = TRUE);
};
