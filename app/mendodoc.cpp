#include "app/mendodoc.h"

IMPLEMENT_DYNCREATE(CMendoDoc, CDocument)

BEGIN_MESSAGE_MAP(CMendoDoc, CDocument)
END_MESSAGE_MAP()

CMendoDoc::CMendoDoc() = default;

CMendoDoc::~CMendoDoc() = default;

BOOL CMendoDoc::OnNewDocument()
{
    if (!CDocument::OnNewDocument())
        return FALSE;
    return TRUE;
}

// The document stores and loads nothing, whichever way the archive goes.
void CMendoDoc::Serialize(CArchive& /*ar*/) {}

void CMendoDoc::AssertValid() const { CDocument::AssertValid(); }

void CMendoDoc::Dump(CDumpContext& dc) const { CDocument::Dump(dc); }
