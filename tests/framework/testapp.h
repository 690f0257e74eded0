// A small program on the framework for its tests: an application, a document, a frame with the
// program's bars and a slider, and a view, each handling a few commands and logging what ran.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/framework/afxwin.h"
#include "res/resource.h"
#include "tests/support/responder.h"
#include "tests/support/testing.h"

// What the test program's handlers and rules see and leave behind.
struct TestState {
    std::vector<std::string> log;
    bool bSaveEnabled = true;
    int nStopCheck = 0;
    int nSaveRuleRuns = 0;
    std::function<void()> fnPlay;               // ID_VIDEO_PLAY runs this inside its handler
    std::function<void(CPaintDC&)> fnPaint;     // the view's paint
    int nRecalcLayouts = 0;
};
extern TestState g_state;

class CTestDoc : public CDocument {
protected:
    CTestDoc() = default;
    DECLARE_DYNCREATE(CTestDoc)

    afx_msg void OnPlay() { g_state.log.push_back("doc:play"); }
    afx_msg void OnStop() { g_state.log.push_back("doc:stop"); }
    DECLARE_MESSAGE_MAP()
};

class CTestView : public CView {
protected:
    CTestView() = default;
    DECLARE_DYNCREATE(CTestView)

public:
    void OnDraw(CDC*) override {}
    void OnPaint() override;
    void OnHScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL PreCreateWindow(CREATESTRUCT& cs) override;

protected:
    afx_msg void OnPlay() { g_state.log.push_back("view:play"); }
    afx_msg void OnOpen() { g_state.log.push_back("view:open"); }
    afx_msg void OnNext() { g_state.log.push_back("view:next"); }
    afx_msg void OnSave() { g_state.log.push_back("view:save"); }
    afx_msg void OnUpdateSave(CCmdUI* pCmdUI)
    {
        ++g_state.nSaveRuleRuns;
        pCmdUI->Enable(g_state.bSaveEnabled);
    }
    afx_msg void OnVideoStop() { g_state.log.push_back("view:videostop"); }
    afx_msg void OnUpdateVideoStop(CCmdUI* pCmdUI) { pCmdUI->SetCheck(g_state.nStopCheck); }
    afx_msg void OnVideoPlay()
    {
        g_state.log.push_back("view:videoplay");
        if (g_state.fnPlay)
            g_state.fnPlay();
    }
    DECLARE_MESSAGE_MAP()
};

class CTestFrame : public CFrameWnd {
protected:
    CTestFrame() = default;
    DECLARE_DYNCREATE(CTestFrame)

public:
    CSliderCtrl m_wndSlider;
    CStatusBar m_wndStatusBar;
    CToolBar m_wndToolBar;
    CToolBar m_wndVideoToolBar;

    int OnCreate(LPCREATESTRUCT lpCreateStruct) override;
    void RecalcLayout(BOOL bNotify = TRUE) override;

protected:
    afx_msg void OnPlay() { g_state.log.push_back("frame:play"); }
    afx_msg void OnStop() { g_state.log.push_back("frame:stop"); }
    afx_msg void OnRepeat() { g_state.log.push_back("frame:repeat"); }
    DECLARE_MESSAGE_MAP()
};

class CTestApp : public CWinApp {
public:
    afx_msg void OnPlay() { g_state.log.push_back("app:play"); }
    afx_msg void OnStop() { g_state.log.push_back("app:stop"); }
    afx_msg void OnRepeat() { g_state.log.push_back("app:repeat"); }
    afx_msg void OnPrevious() { g_state.log.push_back("app:previous"); }
    DECLARE_MESSAGE_MAP()
};

// Each test starts the test program afresh: File New has made the frame and it is shown.
class FrameworkTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The one-message pump of playback.
    static void PumpOneMessage();
    std::vector<std::string> TakeLog() { return std::exchange(g_state.log, {}); }

    std::unique_ptr<CTestApp> m_pApp;
    CTestFrame* m_pFrame = nullptr;
    HWND m_hFrame = nullptr;
    CTestView* m_pView = nullptr;
};
