// CSliderCtrl: a trackbar. The default range is 0 to 100 until the program sets one.
//
// Every move the user makes (dragging the thumb, clicking the channel, the arrow, page, Home and
// End keys) posts WM_HSCROLL to the owner window (GetOwner: the parent unless SetOwner named
// another) with SB_THUMBTRACK and the new position in wParam and the slider's handle in lParam.
// The program's own SetPos posts nothing.
#pragma once

#include "platform/framework/commctrl.h"
#include "platform/framework/wnd.h"

class CSliderCtrl : public CWnd {
    DECLARE_DYNAMIC(CSliderCtrl)

public:
    CSliderCtrl();
    ~CSliderCtrl() override;

    // dwStyle: WS_CHILD | WS_VISIBLE and the TBS_ styles (TBS_AUTOTICKS: a tick per position).
    BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);

    void SetRangeMin(int nMin, BOOL bRedraw = FALSE);
    void SetRangeMax(int nMax, BOOL bRedraw = FALSE);
    void SetRange(int nMin, int nMax, BOOL bRedraw = FALSE);
    // Clamped to the range.
    void SetPos(int nPos);
    int GetPos() const;
};
