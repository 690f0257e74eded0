#include "view/mendoview.h"

#include <cstdint>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>

#include "app/mainfrm.h"
#include "app/mendo.h"
#include "app/mendodoc.h"
#include "filters/filters.h"
#include "filters/filtertable.h"
#include "platform/win32/msgbox.h"
#include "res/filtercommands.h"
#include "res/resource.h"
#include "system/failure.h"
#include "video/avireader.h"
#include "video/aviwriter.h"
#include "video/memoryfit.h"
#include "view/framerate.h"
#include "view/progress.h"

namespace {

constexpr const char* kFileFilter = "AVI files|*.avi|All files|*.*||";
constexpr const char* kAviExtension = "AVI";
constexpr DWORD kSaveRate = 15;  // frames per second of every saved video
constexpr const char* kNoFramesText = "Error: the video holds no frames";
constexpr const char* kNoMemoryText = "Error: not enough memory to filter the video";
constexpr const char* kSaveFailedText = "Error: the video cannot be saved";

// Panel geometry: the frame's top-left corner, and how far right of the frame's width the
// filtered copy starts. Both panels are framed by a raised outer and a sunken inner outline.
constexpr int kImageLeft = 4;
constexpr int kImageTop = 4;
constexpr int kFilteredLeftPastWidth = 17;
constexpr int kPanelStride = 13;  // the right panel is the left one moved W + 13 to the right
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kBlack = RGB(0, 0, 0);

CString UpperExtension(const CFileDialog& dlg)
{
    CString strExt = dlg.GetFileExt();
    strExt.MakeUpper();
    return strExt;
}

// The progress line goes to the main frame's status bar.
CProgressText::Sink ProgressSink(CMainFrame* pFrame)
{
    return [pFrame](const char* pszText) {
        if (pFrame)
            pFrame->ShowProgressText(pszText);
    };
}

} // namespace

IMPLEMENT_DYNCREATE(CMendoView, CView)

BEGIN_MESSAGE_MAP(CMendoView, CView)
    ON_COMMAND(ID_FILE_OPEN, &CMendoView::OnFileOpen)
    ON_COMMAND(ID_EDIT_PLAY, &CMendoView::OnPlay)
    ON_UPDATE_COMMAND_UI(ID_EDIT_PLAY, &CMendoView::OnUpdatePlay)
    ON_COMMAND(ID_VIDEO_PLAY, &CMendoView::OnPlay)
    ON_UPDATE_COMMAND_UI(ID_VIDEO_PLAY, &CMendoView::OnUpdatePlay)
    ON_COMMAND(ID_EDIT_STOP, &CMendoView::OnStop)
    ON_UPDATE_COMMAND_UI(ID_EDIT_STOP, &CMendoView::OnUpdateStop)
    ON_COMMAND(ID_VIDEO_STOP, &CMendoView::OnStop)
    ON_UPDATE_COMMAND_UI(ID_VIDEO_STOP, &CMendoView::OnUpdateVideoStop)
    ON_COMMAND(ID_EDIT_PREVIOUS, &CMendoView::OnPrevious)
    ON_COMMAND(ID_VIDEO_PREVIOUS, &CMendoView::OnPrevious)
    ON_COMMAND(ID_EDIT_NEXT, &CMendoView::OnNext)
    ON_COMMAND(ID_VIDEO_NEXT, &CMendoView::OnNext)
    ON_COMMAND(ID_EDIT_REPEAT, &CMendoView::OnRepeat)
    ON_UPDATE_COMMAND_UI(ID_EDIT_REPEAT, &CMendoView::OnUpdateRepeat)
    ON_COMMAND(ID_VIDEO_REPEAT, &CMendoView::OnRepeat)
    ON_UPDATE_COMMAND_UI(ID_VIDEO_REPEAT, &CMendoView::OnUpdateRepeat)
    ON_COMMAND(ID_FILE_SAVE, &CMendoView::OnFileSave)
    ON_UPDATE_COMMAND_UI(ID_FILE_SAVE, &CMendoView::OnUpdateFileSave)
    ON_COMMAND_RANGE(kFirstFilterCommand, kLastFilterCommand, &CMendoView::OnFilter)
    ON_COMMAND(ID_VIDEO_FRAMERATE, &CMendoView::OnFrameRate)
END_MESSAGE_MAP()

CMendoView::CMendoView() : m_bRepeat(FALSE) {}

CMendoView::~CMendoView() = default;

CMendoDoc* CMendoView::GetDocument() const
{
    MENDO_ASSERT("mendoview", m_pDocument && m_pDocument->IsKindOf(RUNTIME_CLASS(CMendoDoc)));
    return static_cast<CMendoDoc*>(m_pDocument);
}

CMainFrame* CMendoView::MainFrame() { return DYNAMIC_DOWNCAST(CMainFrame, AfxGetMainWnd()); }

// The view's class has no redraw-on-resize style, so a resize repaints only what becomes
// visible, and its background is the desktop's 3D shadow colour.
BOOL CMendoView::PreCreateWindow(CREATESTRUCT& cs)
{
    cs.lpszClass = AfxRegisterWndClass(0, AfxGetApp()->LoadStandardCursor(IDC_ARROW),
                                       reinterpret_cast<HBRUSH>(std::uintptr_t(COLOR_BTNSHADOW + 1)), nullptr);
    return CView::PreCreateWindow(cs);
}

// ---------------------------------------------------------------------------------------------
// Painting

// OnPaint paints; nothing draws through OnDraw.
void CMendoView::OnDraw(CDC* /*pDC*/) {}

// Nothing is cached: every paint filters the whole frame again, so a new filter code shows at
// the next paint whatever caused it.
void CMendoView::OnPaint()
{
    CPaintDC dc(this);
    if (!g_bVideoLoaded)
        return;
    DrawFrameBorders(g_nFrameWidth, g_nFrameHeight, &dc);
    m_dibFrame.Draw(dc.GetSafeHdc(), kImageLeft, kImageTop);
    m_dibFiltered = m_dibFrame;
    ApplyFilter(&m_dibFiltered, g_nFilter);
    m_dibFiltered.Draw(dc.GetSafeHdc(), g_nFrameWidth + kFilteredLeftPastWidth, kImageTop);
}

void CMendoView::DrawFrameBorders(int nWidth, int nHeight, CDC* pDC)
{
    const int nRight = nWidth + kPanelStride;
    for (const int nLeft : {0, nRight}) {
        pDC->Draw3dRect(nLeft + 1, 1, nWidth + 7, nHeight + 7, kWhite, kBlack);
        pDC->Draw3dRect(nLeft + 3, 3, nWidth + 3, nHeight + 3, kBlack, kWhite);
    }
}

// ---------------------------------------------------------------------------------------------
// Filters

// Each filter command selects its filter's code and invalidates the whole view, erasing it, so
// the next paint shows the new filter. No command selects FILTER_NONE.
void CMendoView::OnFilter(UINT nID)
{
    const SFilterInfo* pFilter = FindFilterByCommand(nID);
    if (!pFilter)
        return;
    g_nFilter = pFilter->nCode;
    Invalidate(TRUE);
}

// ---------------------------------------------------------------------------------------------
// Navigation

void CMendoView::OnHScroll(UINT nSBCode, UINT nPos, CScrollBar* /*pScrollBar*/)
{
    if (nPos >= UINT(g_nFrameCount))
        return;
    CMainFrame* pFrame = MainFrame();
    if (!pFrame)
        return;

    g_nCurFrame = pFrame->m_wndSlider.GetPos();
    switch (nSBCode) {
    case SB_LINELEFT:
    case SB_PAGELEFT:
        if (g_nCurFrame > 0)
            --g_nCurFrame;
        break;
    case SB_LINERIGHT:
    case SB_PAGERIGHT:
        if (g_nCurFrame < g_nFrameCount - 1)
            ++g_nCurFrame;
        break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK:
        g_nCurFrame = int(nPos);
        break;
    default:
        return;
    }
    MENDO_ASSERT("mendoview", g_nCurFrame >= 0 && g_nCurFrame < int(m_arrFrames.size()));

    CString strFileName;
    strFileName.Format("%d", g_nCurFrame + 1);
    m_dibFrame = m_arrFrames[std::size_t(g_nCurFrame)];
    Invalidate(FALSE);
    OnPaint();
    pFrame->m_wndSlider.SetPos(g_nCurFrame);
    pFrame->SetWindowText("Mendora 1.0 [" + g_strVideoName + " (Frame " + strFileName + ")]");
}

// Posted, not sent: the step runs when the main loop, or the play loop's pump, takes it.
void CMendoView::OnPrevious()
{
    if (g_bVideoLoaded)
        PostMessage(WM_HSCROLL, MAKEWPARAM(WORD(SB_PAGELEFT), 0), 0);
}

void CMendoView::OnNext()
{
    if (g_bVideoLoaded)
        PostMessage(WM_HSCROLL, MAKEWPARAM(WORD(SB_PAGERIGHT), 0), 0);
}

// ---------------------------------------------------------------------------------------------
// Playback

void CMendoView::OnPlay()
{
    if (g_bVideoLoaded)
        PlayFrames();
}

// The flag is tested at the top of every step and at the end of every pass; everything else
// (Stop, Repeat, another Open) reaches the loop through the one message pumped per step.
void CMendoView::PlayFrames()
{
    CMainFrame* pFrame = MainFrame();
    if (!pFrame)
        return;
    pFrame->m_bPlaying = 1;
    int i = pFrame->m_wndSlider.GetPos();
    const int nStep = g_nSkipFactor;
    if (i + nStep >= g_nFrameCount - 1)
        i = 0;

    for (;;) {
        while (pFrame->m_bPlaying) {
            OnHScroll(SB_THUMBPOSITION, UINT(i), nullptr);
            Sleep(DWORD(g_nPlayDelay));
            PumpOneMessage();
            i += nStep;
            if (i >= g_nFrameCount)
                break;
        }
        if (!pFrame->m_bPlaying || !m_bRepeat)
            break;
        i = 0;
    }
    pFrame->m_bPlaying = 0;
}

void PumpOneMessage()
{
    MSG message;
    if (PeekMessage(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessage(&message);
    }
}

void CMendoView::OnStop()
{
    if (CMainFrame* pFrame = MainFrame())
        pFrame->m_bPlaying = 0;
}

void CMendoView::OnRepeat() { m_bRepeat = m_bRepeat ? FALSE : TRUE; }

void CMendoView::OnUpdatePlay(CCmdUI* pCmdUI)
{
    const CMainFrame* pFrame = MainFrame();
    pCmdUI->Enable(!pFrame || !pFrame->m_bPlaying);
}

void CMendoView::OnUpdateStop(CCmdUI* pCmdUI)
{
    const CMainFrame* pFrame = MainFrame();
    pCmdUI->Enable(pFrame && pFrame->m_bPlaying);
}

// The toolbar's Stop stays usable and shows the playing state by being pressed.
void CMendoView::OnUpdateVideoStop(CCmdUI* pCmdUI)
{
    const CMainFrame* pFrame = MainFrame();
    pCmdUI->Enable(TRUE);
    pCmdUI->SetCheck(pFrame && pFrame->m_bPlaying ? 1 : 0);
}

void CMendoView::OnUpdateRepeat(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(TRUE);
    pCmdUI->SetCheck(m_bRepeat ? 1 : 0);
}

// ---------------------------------------------------------------------------------------------
// Open

// The dialog leaves the chosen folder as the current directory, so the reader opens the file by
// its bare name (by the whole path when that folder cannot be entered, and then fails on it). The name is kept only for a file that is then loaded as an AVI: a choice that
// is not one leaves the video on screen titled with its own name.
void CMendoView::OnFileOpen()
{
    CFileDialog dlg(TRUE, nullptr, nullptr, OFN_HIDEREADONLY, kFileFilter);
    if (dlg.DoModal() != IDOK)
        return;
    const CString strName = dlg.GetFileName();
    if (strName.IsEmpty() || !(UpperExtension(dlg) == kAviExtension))
        return;
    g_strVideoName = strName;
    CWaitCursor wait;
    LoadVideo();
}

BOOL CMendoView::LoadVideo()
{
    g_nFilter = FILTER_NONE;
    CFrameList().swap(m_arrFrames);
    // The list is empty from here on, and a message box of the reader dispatches messages: a
    // queued step must find no video rather than frames that are gone.
    g_bVideoLoaded = FALSE;
    g_nFrameCount = 0;

    CMainFrame* pFrame = MainFrame();
    bool bRead = false;
    {
        CAviReader obj(g_strVideoName);
        CProgressText progress("Loading", ProgressSink(pFrame));
        obj.SetProgress([&progress](DWORD nFrame, DWORD nCount) { progress.Step(int(nFrame), int(nCount)); });
        bRead = obj.OpenRead() && obj.GetFileInfo() && obj.GetVideoStream() && obj.ReadFrames(&m_arrFrames);
    }
    if (pFrame)
        pFrame->ShowReadyText();
    if (!bRead)
        return ForgetVideo();
    if (m_arrFrames.empty()) {
        MessageBoxA(nullptr, kNoFramesText, "Error", MB_OK | MB_ICONERROR);
        return ForgetVideo();
    }
    return ShowLoadedVideo(pFrame);
}

BOOL CMendoView::ShowLoadedVideo(CMainFrame* pFrame)
{
    g_nFrameCount = int(m_arrFrames.size());
    m_dibFrame = m_arrFrames[0];
    g_nFrameWidth = int(m_dibFrame.GetWidth());
    g_nFrameHeight = int(m_dibFrame.GetHeight());
    if (pFrame) {
        pFrame->m_wndSlider.SetRangeMin(0, FALSE);
        pFrame->m_wndSlider.SetRangeMax(g_nFrameCount - 1, FALSE);
        pFrame->m_wndSlider.SetPos(0);
        pFrame->m_wndSlider.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE);
    }
    g_bVideoLoaded = TRUE;
    OnHScroll(SB_THUMBPOSITION, 0, nullptr);
    Invalidate(TRUE);
    return TRUE;
}

BOOL CMendoView::ForgetVideo()
{
    CFrameList().swap(m_arrFrames);
    g_bVideoLoaded = FALSE;
    g_nFrameCount = 0;
    if (!m_dibFrame.IsEmpty())
        m_dibFrame.Destroy();
    g_nFrameWidth = 0;
    g_nFrameHeight = 0;
    Invalidate(TRUE);
    return FALSE;
}

// ---------------------------------------------------------------------------------------------
// Save

void CMendoView::OnUpdateFileSave(CCmdUI* pCmdUI) { pCmdUI->Enable(g_bVideoLoaded); }

// Every frame is filtered before the target is opened; the writer then writes the filtered list
// at 15 frames per second under a temporary name and puts it in place when it is complete.
void CMendoView::OnFileSave()
{
    CFileDialog dlg(FALSE, nullptr, nullptr, OFN_HIDEREADONLY, kFileFilter);
    if (dlg.DoModal() != IDOK)
        return;
    g_strSaveName = dlg.GetFileName();
    if (g_strSaveName.IsEmpty())
        return;
    CMainFrame* pFrame = MainFrame();
    if (!(UpperExtension(dlg) == kAviExtension)) {
        // Nothing is added to a typed name, so say why nothing was written.
        if (pFrame)
            pFrame->MessageBox("Nothing was saved: the file name must end in .avi.", "Warning",
                               MB_OK | MB_ICONEXCLAMATION);
        return;
    }

    CWaitCursor wait;
    try {
        SaveFilteredVideo(pFrame);
    } catch (const std::exception& e) {
        // Nothing the save calls is known to throw (memory and threads that cannot be had are
        // failed steps with their boxes), but whatever might must not end the program: the
        // writer gives its file up as the exception passes, the target keeps its old content,
        // and the user hears of it.
        CFrameList().swap(m_arrFiltered);
        const bool bMemory = dynamic_cast<const std::bad_alloc*>(&e) != nullptr;
        const std::string strReason = avifile::QuotedName(g_strSaveName.str()) + ": " +
                                      (bMemory ? std::string("there is not enough memory to save it") : e.what()) +
                                      "; the file keeps its old content";
        MessageBoxReasonA(nullptr, kSaveFailedText, strReason.c_str(), "Error", MB_OK | MB_ICONERROR);
    }
    if (pFrame)
        pFrame->ShowReadyText();
}

// The writer completes the file when it is destroyed, at the end of this function.
void CMendoView::SaveFilteredVideo(CMainFrame* pFrame)
{
    CAviWriter obj(g_strSaveName, kSaveRate);
    if (!FilterAllFrames(pFrame))
        return;
    if (!obj.OpenWrite() || !obj.CopyFormat(0, m_arrFiltered) || !obj.CreateStream() || !obj.MakeCompressedStream())
        return;
    CProgressText progress("Saving", ProgressSink(pFrame));
    for (int i = 0; i < g_nFrameCount; ++i) {
        progress.Step(i, g_nFrameCount);
        if (!obj.WriteFrame(i, m_arrFiltered))
            break;
    }
}

// Save holds a second copy of the whole video, so it is refused before anything is written
// when that copy cannot fit in memory.
bool CMendoView::FilterAllFrames(CMainFrame* pFrame)
{
    CFrameList().swap(m_arrFiltered);
    std::string strReason;
    if (!ReserveFiltered(&strReason)) {
        MessageBoxReasonA(nullptr, kNoMemoryText, strReason.c_str(), "Error", MB_OK | MB_ICONERROR);
        return false;
    }
    // The first of Save's two passes counts under its own name; the writing pass is "Saving".
    CProgressText progress("Filtering", ProgressSink(pFrame));
    for (int i = 0; i < g_nFrameCount; ++i) {
        progress.Step(i, g_nFrameCount);
        m_dibFiltered = m_arrFrames[std::size_t(i)];
        ApplyFilter(&m_dibFiltered, g_nFilter);
        m_arrFiltered.push_back(m_dibFiltered);
        if (m_arrFiltered.back().IsEmpty()) {
            CFrameList().swap(m_arrFiltered);
            strReason = "no memory is left for filtered frame " + std::to_string(i + 1) + " of " + std::to_string(g_nFrameCount);
            MessageBoxReasonA(nullptr, kNoMemoryText, strReason.c_str(), "Error", MB_OK | MB_ICONERROR);
            return false;
        }
    }
    return true;
}

bool CMendoView::ReserveFiltered(std::string* pstrReason)
{
    const std::uint64_t nFrames = m_arrFrames.size();
    const MemoryNeed need{nFrames * (std::uint64_t(m_arrFrames.empty() ? 0 : m_arrFrames[0].GetSize()) + sizeof(CDib)), 0};
    const std::optional<std::uint64_t> nAvailable = AvailableMemory();
    if (!NeedFits(need, nAvailable)) {
        *pstrReason = ShortOfMemory("the filtered copy of the video", need, nAvailable);
        return false;
    }
    try {
        m_arrFiltered.reserve(m_arrFrames.size());
    } catch (const std::exception&) {
        *pstrReason = "the list of the filtered frames cannot be allocated";
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Frame rate settings

void CMendoView::OnFrameRate()
{
    CFrameRate dlg;
    dlg.m_nPlayDelay = g_nPlayDelay;
    dlg.m_nSkipFactor = g_nSkipFactor;
    if (dlg.DoModal() == IDOK) {
        g_nPlayDelay = dlg.m_nPlayDelay;
        g_nSkipFactor = dlg.m_nSkipFactor;
    }
}

void CMendoView::AssertValid() const { CView::AssertValid(); }

void CMendoView::Dump(CDumpContext& dc) const { CView::Dump(dc); }
