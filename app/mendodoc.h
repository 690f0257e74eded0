// CMendoDoc: the document the document/view architecture asks for. It holds nothing: the video
// lives in the view's frame lists and in the video state, so the document is never modified and
// reads and writes nothing.
#pragma once

#include "platform/framework/afxwin.h"

class CMendoDoc : public CDocument {
protected:
    CMendoDoc();
    DECLARE_DYNCREATE(CMendoDoc)

public:
    ~CMendoDoc() override;
    void Serialize(CArchive& ar) override;
    void AssertValid() const override;
    void Dump(CDumpContext& dc) const override;
    BOOL OnNewDocument() override;

    DECLARE_MESSAGE_MAP()
};
