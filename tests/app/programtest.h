// The program's window for one test, made as File New makes it: a CMendoDoc, a CMainFrame and
// the program's view, shown offscreen and idle. The view is the program's own CMendoView with a
// recorder on top, which notes every navigation step and lets a test act after a shown frame.
// Modal questions are answered by the test's responder; files live in a scratch folder.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/mainfrm.h"
#include "app/mendo.h"
#include "tests/support/responder.h"
#include "tests/support/testing.h"
#include "tests/view/scratch.h"
#include "view/mendoview.h"

namespace apptest {

class CRecordingView : public CMendoView {
protected:
    CRecordingView() = default;
    DECLARE_DYNCREATE(CRecordingView)

public:
    struct Step {
        UINT nCode;
        UINT nPos;
        bool bShown;  // the step painted a frame
        int nFrame;   // g_nCurFrame after the step
    };

    void OnHScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar) override;
    void OnPaint() override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    // The frames the steps showed, in order.
    std::vector<int> Shown() const;

    std::vector<Step> m_steps;
    int m_nPaints = 0;
    // Runs after the n-th frame shown (0-based), inside the step that showed it.
    std::function<void(int nShown)> m_fnAfterShow;
    // Runs when a WM_APP posted to the view is dispatched: test code that a loop dispatches.
    std::function<void()> m_fnOnApp;
};

class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    CMainFrame& Frame() { return *m_pFrame; }
    CRecordingView& View() { return *m_pView; }

    // What a user does: a menu item, a toolbar button, a key; each followed by the main loop
    // running until it is idle again. A disabled item or button does nothing.
    bool Menu(UINT nID);
    bool Button(UINT nID);
    void Key(WORD vk, BYTE fModifiers = FCONTROL);
    // File > Open answered with strPath; true when a video is loaded afterwards.
    bool Open(const std::string& strPath);
    // A clip of nFrames frames of nWidth x nHeight in the scratch folder, opened.
    std::string OpenClip(int nFrames, int nWidth = 6, int nHeight = 4, const std::string& strName = "clip.avi");

    std::string Title() const;
    bool IsAlive() const;
    static void ResetVideoState();

    viewtest::ScratchDir m_dir;
    framework::Responder m_user;

private:
    std::unique_ptr<CSingleDocTemplate> m_pTemplate;
    CMainFrame* m_pFrame = nullptr;
    CRecordingView* m_pView = nullptr;
    HWND m_hFrame = nullptr;
};

// The bytes of pixel (x, y) of a bottom-up 24-bit frame, counted from the top-left corner, as a
// screen shows it.
COLORREF FramePixel(const CDib& dib, int x, int y);

} // namespace apptest
