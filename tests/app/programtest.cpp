/*
 * Drives the program's window from tests: each user action goes to the framework's test helpers,
 * and the message loop then runs until it is idle, so effects can be checked as soon as the call
 * returns. The recording view counts paints around each scroll step to tell whether that step
 * showed a frame. The video state lives in globals, so it is reset both before the window is made
 * and after it is gone.
 */
#include "tests/app/programtest.h"

#include "app/mendodoc.h"
#include "res/resource.h"

namespace apptest {

IMPLEMENT_DYNCREATE(CRecordingView, CMendoView)

void CRecordingView::OnHScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar)
{
    // Only a paint inside the base handler counts as shown; one dispatched later by the main loop
    // is not credited to this step.
    const int nPaintsBefore = m_nPaints;
    CMendoView::OnHScroll(nSBCode, nPos, pScrollBar);
    const bool bShown = m_nPaints != nPaintsBefore;
    // The step is stored before the callback runs, so Shown() already includes it: the first shown
    // frame gives size 1 and index 0.
    m_steps.push_back({nSBCode, nPos, bShown, g_nCurFrame});
    if (bShown && m_fnAfterShow) {
        const auto nShown = Shown().size();
        m_fnAfterShow(int(nShown) - 1);
    }
}

void CRecordingView::OnPaint()
{
    ++m_nPaints;
    CMendoView::OnPaint();
}

LRESULT CRecordingView::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_APP && m_fnOnApp) {
        m_fnOnApp();
        return 0;
    }
    return CMendoView::WindowProc(message, wParam, lParam);
}

std::vector<int> CRecordingView::Shown() const
{
    std::vector<int> frames;
    for (const Step& step : m_steps)
        if (step.bShown)
            frames.push_back(step.nFrame);
    return frames;
}

void ProgramTest::ResetVideoState()
{
    g_nCurFrame = 0;
    g_nFrameCount = 0;
    g_bVideoLoaded = 0;
    g_nFrameWidth = 0;
    g_nFrameHeight = 0;
    g_nPlayDelay = 0;
    g_nFilter = 0;
    g_strVideoName.Empty();
    g_strSaveName.Empty();
    g_nSkipFactor = 1;
}

void ProgramTest::SetUp()
{
    framework::test::InitApplication();
    ResetVideoState();
    m_pTemplate = std::make_unique<CSingleDocTemplate>(IDR_MAINFRAME, RUNTIME_CLASS(CMendoDoc),
                                                       RUNTIME_CLASS(CMainFrame), RUNTIME_CLASS(CRecordingView));
    ASSERT_NE(m_pTemplate->OpenDocumentFile(nullptr), nullptr);
    m_pFrame = DYNAMIC_DOWNCAST(CMainFrame, AfxGetMainWnd());
    ASSERT_NE(m_pFrame, nullptr);
    m_hFrame = m_pFrame->GetSafeHwnd();
    m_pView = DYNAMIC_DOWNCAST(CRecordingView, m_pFrame->GetActiveView());
    ASSERT_NE(m_pView, nullptr);
    m_pFrame->ShowWindow(SW_SHOW);
    m_pFrame->UpdateWindow();
    framework::test::RunUntilIdle();
}

void ProgramTest::TearDown()
{
    if (IsAlive()) {
        m_pFrame->m_bPlaying = 0;
        m_pFrame->DestroyWindow();
    }
    framework::test::RunUntilIdle();
    m_pTemplate.reset();
    ResetVideoState();
}

// Compares pointers without dereferencing m_pFrame, whose object may be gone once the window is
// destroyed.
bool ProgramTest::IsAlive() const { return m_hFrame && CWnd::FromHandle(m_hFrame) == m_pFrame; }

bool ProgramTest::Menu(UINT nID)
{
    const bool bPosted = framework::test::ChooseMenuItem(*m_pFrame, nID);
    framework::test::RunUntilIdle();
    return bPosted;
}

bool ProgramTest::Button(UINT nID)
{
    const bool bPosted = framework::test::ClickToolBarButton(*m_pFrame, nID);
    framework::test::RunUntilIdle();
    return bPosted;
}

void ProgramTest::Key(WORD vk, BYTE fModifiers)
{
    framework::test::PressKey(*m_pFrame, vk, fModifiers);
    framework::test::RunUntilIdle();
}

bool ProgramTest::Open(const std::string& strPath)
{
    // The answer is queued first because Menu runs the loop, and with it the file dialog, before
    // it returns.
    m_user.ChooseFile(strPath);
    Menu(ID_FILE_OPEN);
    return g_bVideoLoaded != 0;
}

std::string ProgramTest::OpenClip(int nFrames, int nWidth, int nHeight, const std::string& strName)
{
    const std::string strPath = m_dir.WriteAvi(strName, nWidth, nHeight, nFrames);
    EXPECT_TRUE(Open(strPath)) << strPath;
    return strPath;
}

std::string ProgramTest::Title() const
{
    CString str;
    m_pFrame->GetWindowText(str);
    return str.str();
}

COLORREF FramePixel(const CDib& dib, int x, int y)
{
    // The top row is stored last: with 4 rows of 20 bytes, pixel (1, 0) starts at 3 * 20 + 3 = 63,
    // in blue, green, red order.
    const BYTE* p = dib.GetBits() + std::size_t(dib.GetHeight() - 1 - DWORD(y)) * dib.GetLineWidth() + 3 * std::size_t(x);
    return RGB(p[2], p[1], p[0]);
}

} // namespace apptest
