// CMainFrame: the program's one top-level window, with the menu and accelerators, the standard
// and the video toolbar, a one-pane status bar, and the frame slider in a strip directly under
// the view. It holds the playing flag, the only signal between the play loop and Stop, and it
// refuses to close while a video plays.
#pragma once

#include "platform/framework/afxwin.h"

class CMainFrame : public CFrameWnd {
protected:
    CMainFrame();
    DECLARE_DYNCREATE(CMainFrame)

public:
    ~CMainFrame() override;
    void AssertValid() const override;
    void Dump(CDumpContext& dc) const override;

    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    void RecalcLayout(BOOL bNotify = TRUE) override;

    // Shows a progress line in the status bar's pane and paints it before returning, for the
    // long commands that dispatch no messages while they run.
    void ShowProgressText(LPCSTR lpszText);
    // Puts the idle text ("Ready") back once such a command is done.
    void ShowReadyText();

    // Used by the view: the slider follows the frame on screen, and the flag is 1 while a play
    // loop runs.
    CSliderCtrl m_wndSlider;
    BOOL m_bPlaying;

protected:
    CStatusBar m_wndStatusBar;
    CToolBar m_wndToolBar;
    CToolBar m_wndVideoToolBar;

    int OnCreate(LPCREATESTRUCT lpCreateStruct) override;
    void OnClose() override;
    afx_msg void OnViewVideoToolbar();
    afx_msg void OnUpdateViewVideoToolbar(CCmdUI* pCmdUI);

    DECLARE_MESSAGE_MAP()

private:
    BOOL CreateToolBar(CToolBar& bar, UINT nIDResource);
    void DockToolBar(CToolBar& bar, LPCSTR lpszCaption);
};
