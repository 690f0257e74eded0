// CFrameRate: the modal dialog that edits the play delay (0..10000 ms) and the skip factor
// (1..10 frames per step) of playback.
#pragma once

#include "platform/framework/afxwin.h"

class CFrameRate : public CDialog {
    DECLARE_DYNAMIC(CFrameRate)

public:
    explicit CFrameRate(CWnd* pParent = nullptr);
    ~CFrameRate() override;

    int m_nPlayDelay;
    int m_nSkipFactor;

protected:
    void DoDataExchange(CDataExchange* pDX) override;

    DECLARE_MESSAGE_MAP()
};
