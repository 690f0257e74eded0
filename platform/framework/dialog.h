// Modal dialogs built from dialog templates, with data exchange between controls and members.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/framework/wnd.h"

class CDataExchange;

class CDialog : public CWnd {
    DECLARE_DYNAMIC(CDialog)

public:
    // nIDTemplate: the dialog template in the resources. Without a parent the main window owns
    // the dialog.
    explicit CDialog(UINT nIDTemplate, CWnd* pParentWnd = nullptr);
    ~CDialog() override;

    // Builds the dialog from its template, runs OnInitDialog and the modal loop (which keeps
    // dispatching the program's messages), and returns the result EndDialog gave: IDOK,
    // IDCANCEL (Esc and the close box too), or -1 when the dialog could not be built.
    virtual INT_PTR DoModal();
    // Ends the modal loop once the current message is handled.
    void EndDialog(int nResult);

    // Sets up the controls from the members (UpdateData(FALSE)). TRUE: focus on the first tab
    // stop.
    virtual BOOL OnInitDialog();
    // OK: reads and checks the controls (UpdateData(TRUE)); on success ends with IDOK, on
    // failure the dialog stays open.
    virtual void OnOK();
    virtual void OnCancel();
    // bSaveAndValidate: controls to members (with checks); otherwise members to controls. FALSE
    // when a check failed: the prompt has been shown and the field has the focus.
    BOOL UpdateData(BOOL bSaveAndValidate = TRUE);

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

protected:
    virtual void DoDataExchange(CDataExchange* pDX);

    UINT m_nIDTemplate;
    CWnd* m_pParentWnd;

    DECLARE_MESSAGE_MAP()

private:
    BOOL BuildFromTemplate(CWnd* pOwner);
    void FocusFirstTabStop();

    BOOL m_bRunning = FALSE;
    int m_nResult = -1;
    std::vector<std::unique_ptr<CWnd>> m_controls;
};

// The state of one exchange. The first failure ends it: later DDX_ and DDV_ calls do nothing.
class CDataExchange {
public:
    CDataExchange(CWnd* pDlgWnd, BOOL bSaveAndValidate);

    BOOL m_bSaveAndValidate;
    CWnd* m_pDlgWnd;

    // The edit control the next DDV_ check reports on; nullptr when nIDC names no control.
    HWND PrepareEditCtrl(int nIDC);
    HWND PrepareCtrl(int nIDC);
    // Puts the focus on the control of the failing value (or the last prepared one) and ends
    // the exchange as failed.
    void Fail(const void* pValue = nullptr);
    BOOL HasFailed() const { return m_bFailed; }
    // Which control a member was exchanged with, so a range check can focus that field.
    void NoteControl(const void* pValue, int nIDC);
    // Remembers how to give a member its value from before the exchange.
    void NoteUndo(std::function<void()> fnUndo);
    // A failed exchange puts back what it changed: the members keep the values they had.
    void RollBack();

private:
    int m_idLastControl = 0;
    BOOL m_bFailed = FALSE;
    std::vector<std::pair<const void*, int>> m_valueControls;
    std::vector<std::function<void()>> m_undo;
};

// Decimal text <-> int. A failed exchange leaves every member as it was. Reading refuses (with "Please enter an integer.") an empty field, text
// that is not an integer and values outside int.
void DDX_Text(CDataExchange* pDX, int nIDC, int& value);
void DDX_Text(CDataExchange* pDX, int nIDC, CString& value);
// When reading, refuses a value outside minVal..maxVal (inclusive) with
// "Please enter an integer between minVal and maxVal.", and puts the focus on the field the
// value was read from.
void DDV_MinMaxInt(CDataExchange* pDX, const int& value, int minVal, int maxVal);

// ---------------------------------------------------------------------------------------------
// The common Open and Save dialog.

inline constexpr DWORD OFN_OVERWRITEPROMPT = 0x00000002;
inline constexpr DWORD OFN_HIDEREADONLY = 0x00000004;
inline constexpr DWORD OFN_NOCHANGEDIR = 0x00000008;
inline constexpr DWORD OFN_FILEMUSTEXIST = 0x00001000;

struct OPENFILENAME {
    DWORD Flags;
    LPCSTR lpstrInitialDir;  // nullptr: the current directory
    LPCSTR lpstrTitle;       // nullptr: "Open" or "Save As"
    LPCSTR lpstrDefExt;
};

class CFileDialog : public CDialog {
    DECLARE_DYNAMIC(CFileDialog)

public:
    // lpszFilter: pairs of a description and its patterns, each ended by '|', the list ended by
    // a second '|': "AVI files|*.avi|All files|*.*||". lpszDefExt is added to a name typed
    // without extension. OFN_OVERWRITEPROMPT asks before a save replaces a file; without it
    // nothing is asked. Unless OFN_NOCHANGEDIR, OK makes the chosen file's folder the current
    // directory.
    explicit CFileDialog(BOOL bOpenFileDialog, LPCSTR lpszDefExt = nullptr, LPCSTR lpszFileName = nullptr,
                         DWORD dwFlags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, LPCSTR lpszFilter = nullptr,
                         CWnd* pParentWnd = nullptr);
    ~CFileDialog() override;

    INT_PTR DoModal() override;

    // The chosen file: its whole path; its name with extension, without folder; the characters
    // after the name's last dot (empty without a dot); the name without extension. All empty
    // until a choice was confirmed. When the chosen folder could not be made the current
    // directory (it does not exist, or may not be entered), the current directory stays and
    // GetFileName is the whole path: a file opened or created by that name is the chosen one or
    // none, never one of the same name in another folder.
    CString GetPathName() const;
    CString GetFileName() const;
    CString GetFileExt() const;

    OPENFILENAME m_ofn{};

    BOOL IsOpenDialog() const { return m_bOpenFileDialog; }
    const CString& GetFilter() const { return m_strFilter; }

private:
    CString BareName() const;

    BOOL m_bOpenFileDialog;
    CString m_strDefExt;
    CString m_strFileName;
    CString m_strFilter;
    CString m_strPathName;
    bool m_bOutsideCurrentDir = false;  // the chosen folder is not the current directory
};
