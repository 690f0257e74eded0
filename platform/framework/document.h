// CDocument: the data side of document/view.
#pragma once

#include <vector>

#include "platform/framework/cmdtarget.h"
#include "platform/win32/cstring.h"

class CView;
class CDocTemplate;

class CDocument : public CCmdTarget {
    DECLARE_DYNAMIC(CDocument)

public:
    CDocument();
    ~CDocument() override;

    // File New: DeleteContents, then unmodified. TRUE on success.
    virtual BOOL OnNewDocument();
    // Opening a file: the base checks that the file can be read; a derived document reads it.
    virtual BOOL OnOpenDocument(LPCSTR lpszPathName);
    virtual void DeleteContents();
    // TRUE when the document may be replaced (an unmodified document always may).
    virtual BOOL SaveModified();
    virtual void OnCloseDocument();

    virtual BOOL IsModified();
    virtual void SetModifiedFlag(BOOL bModified = TRUE);
    virtual void SetTitle(LPCSTR lpszTitle);
    const CString& GetTitle() const { return m_strTitle; }
    virtual void SetPathName(LPCSTR lpszPathName, BOOL bAddToMRU = TRUE);
    const CString& GetPathName() const { return m_strPathName; }

    void AddView(CView* pView);
    void RemoveView(CView* pView);
    const std::vector<CView*>& GetViews() const { return m_views; }

    CDocTemplate* m_pDocTemplate = nullptr;

protected:
    CString m_strTitle;
    CString m_strPathName;
    BOOL m_bModified = FALSE;

private:
    std::vector<CView*> m_views;
};
