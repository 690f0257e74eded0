// CMendoView: the one view. It owns the decoded frames and the two images on screen, paints the
// current frame beside its filtered copy, and carries out every video command: Open, Save,
// Previous and Next, Play, Stop and Repeat, the filter commands and the frame rate settings.
#pragma once

#include <string>

#include "image/dib.h"
#include "image/framelist.h"
#include "platform/framework/afxwin.h"

class CMainFrame;
class CMendoDoc;

class CMendoView : public CView {
protected:
    CMendoView();
    DECLARE_DYNCREATE(CMendoView)

public:
    ~CMendoView() override;
    void AssertValid() const override;
    void Dump(CDumpContext& dc) const override;

    CMendoDoc* GetDocument() const;

    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    void OnDraw(CDC* pDC) override;
    // Paints both panels of the current frame. Navigation calls it directly, so the frame is on
    // screen before navigation returns.
    void OnPaint() override;
    // Every change of the frame on screen comes through here: the slider's position, the scroll
    // code, the repaint, the slider and the window title.
    void OnHScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar) override;

    // The four outlines of the two panels for frames of nWidth x nHeight pixels.
    void DrawFrameBorders(int nWidth, int nHeight, CDC* pDC);
    // Decodes the video named by g_strVideoName into m_arrFrames and shows frame 0. TRUE when a
    // video was loaded.
    BOOL LoadVideo();
    // The play loop: shows frames until the pass ends, Repeat is off, or Stop clears the flag.
    void PlayFrames();

    CFrameList m_arrFrames;    // every decoded frame of the open video
    CFrameList m_arrFiltered;  // the filtered copies the last Save built and wrote
    CDib m_dibFrame;           // a copy of the frame on screen
    CDib m_dibFiltered;        // the frame on screen after the selected filter
    BOOL m_bRepeat;            // a finished pass of playback starts again

protected:
    afx_msg void OnFileOpen();
    afx_msg void OnFileSave();
    afx_msg void OnUpdateFileSave(CCmdUI* pCmdUI);
    afx_msg void OnPlay();
    afx_msg void OnUpdatePlay(CCmdUI* pCmdUI);
    afx_msg void OnStop();
    afx_msg void OnUpdateStop(CCmdUI* pCmdUI);
    afx_msg void OnUpdateVideoStop(CCmdUI* pCmdUI);
    afx_msg void OnPrevious();
    afx_msg void OnNext();
    afx_msg void OnRepeat();
    afx_msg void OnUpdateRepeat(CCmdUI* pCmdUI);
    afx_msg void OnFilter(UINT nID);
    afx_msg void OnFrameRate();

    DECLARE_MESSAGE_MAP()

private:
    static CMainFrame* MainFrame();
    BOOL ShowLoadedVideo(CMainFrame* pFrame);
    BOOL ForgetVideo();
    void SaveFilteredVideo(CMainFrame* pFrame);
    bool FilterAllFrames(CMainFrame* pFrame);
    bool ReserveFiltered(std::string* pstrReason);
};

// Takes at most one waiting message and dispatches it: no accelerators, no idle pass. The play
// loop calls it after every frame, so commands and repaints get through while it runs.
void PumpOneMessage();
