// CView: the window that shows a document, the client of its frame.
#pragma once

#include "platform/framework/dc.h"
#include "platform/framework/wnd.h"

class CDocument;

class CView : public CWnd {
    DECLARE_DYNAMIC(CView)

public:
    CView();
    ~CView() override;

    CDocument* GetDocument() const { return m_pDocument; }

    // The default WM_PAINT handler opens a CPaintDC and passes it to OnDraw.
    virtual void OnDraw(CDC* pDC) = 0;
    void OnPaint() override;
    virtual void OnInitialUpdate();
    // The default invalidates the whole view.
    virtual void OnUpdate(CView* pSender, LPARAM lHint, CObject* pHint);

    // Commands reach the view first, then its document.
    BOOL OnCmdMsg(UINT nID, int nCode, CCmdUI* pCmdUI, AFX_CMDHANDLERINFO* pHandlerInfo) override;
    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    int OnCreate(LPCREATESTRUCT lpCreateStruct) override;
    void PostNcDestroy() override;  // a view created by its frame deletes itself

    CDocument* m_pDocument = nullptr;
};
