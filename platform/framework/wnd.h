// CWnd: a window of the program, addressed by its HWND.
//
// Every window is a Qt widget underneath; the program sees only what Win32 shows of it. Window
// messages reach the virtual functions below (OnCreate, OnClose, OnPaint, OnHScroll, OnSize,
// OnDestroy), commands reach the command map. Coordinates are device pixels: on a high-DPI
// screen one unit is one physical pixel, so images drawn 1:1 stay sharp.
#pragma once

#include <cstddef>
#include <memory>

#include "platform/framework/cmdtarget.h"
#include "platform/framework/geometry.h"
#include "platform/framework/winuser.h"
#include "platform/win32/cstring.h"
#include "platform/win32/msgbox.h"

class CFrameWnd;
class CScrollBar;
struct CCreateContext;

namespace framework {
class Window;
}

class CWnd : public CCmdTarget {
    DECLARE_DYNCREATE(CWnd)

public:
    CWnd();
    ~CWnd() override;

    // The window's handle, or nullptr before Create and after the window is destroyed.
    HWND m_hWnd = nullptr;
    HWND GetSafeHwnd() const { return m_hWnd; }
    operator HWND() const { return GetSafeHwnd(); }  // NOLINT: passed where HWND is asked
    // The window object of a handle, or nullptr when the handle names no live window.
    static CWnd* FromHandle(HWND hWnd);

    // Creates the window. lpszClassName names a class from AfxRegisterWndClass (nullptr: the
    // default class, a plain window with the 3D face colour as background). A child window's
    // rect is in the parent's client coordinates. PreCreateWindow runs first and may change the
    // parameters; then WM_CREATE reaches OnCreate, and -1 from it destroys the window again and
    // makes Create return FALSE.
    BOOL Create(LPCSTR lpszClassName, LPCSTR lpszWindowName, DWORD dwStyle, const RECT& rect,
                CWnd* pParentWnd, UINT nID, CCreateContext* pContext = nullptr);
    // WM_DESTROY reaches OnDestroy, children are destroyed first, then PostNcDestroy runs.
    virtual BOOL DestroyWindow();

    // ---- messages --------------------------------------------------------------------------
    virtual BOOL PreCreateWindow(CREATESTRUCT& cs);
    // Returns TRUE when the message was handled and must not be dispatched (the frame's
    // accelerator table does this in the main loop).
    virtual BOOL PreTranslateMessage(MSG* pMsg);
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    // WM_COMMAND: a command from a menu, accelerator or toolbar (lParam 0) first runs its update
    // rule, and a disabled command is not carried out; then the command map decides.
    virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);
    virtual int OnCreate(LPCREATESTRUCT lpCreateStruct);
    virtual void OnDestroy();
    virtual void OnClose();  // destroys the window
    virtual void OnPaint();  // validates what needs painting, erasing it if that was asked
    // nPos is the position the control moved to; pScrollBar the sending scroll bar, or nullptr
    // (a slider is not a scroll bar, and direct callers pass nullptr).
    virtual void OnHScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar);
    virtual void OnSize(UINT nType, int cx, int cy);
    virtual void PostNcDestroy();

    BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);

    // ---- painting --------------------------------------------------------------------------
    // Adds the whole client area to the region that needs painting; bErase asks for the class
    // background first. The paint follows as WM_PAINT when the queue is next empty, or at once
    // when OnPaint is called directly.
    void Invalidate(BOOL bErase = TRUE);
    void InvalidateRect(LPCRECT lpRect, BOOL bErase = TRUE);
    void ValidateRect(LPCRECT lpRect);
    // Paints what needs painting now, without going through the queue.
    void UpdateWindow();
    // RDW_INVALIDATE, RDW_ERASE and RDW_UPDATENOW; the program names no region.
    BOOL RedrawWindow(LPCRECT lpRectUpdate = nullptr, std::nullptr_t prgnUpdate = nullptr,
                      UINT flags = RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE);

    // ---- geometry --------------------------------------------------------------------------
    void GetClientRect(LPRECT lpRect) const;
    void GetWindowRect(LPRECT lpRect) const;  // screen coordinates
    void ScreenToClient(LPRECT lpRect) const;
    void ScreenToClient(LPPOINT lpPoint) const;
    void ClientToScreen(LPRECT lpRect) const;
    void ClientToScreen(LPPOINT lpPoint) const;
    // A child moves within its parent's client area; a top-level window is placed on the screen
    // (and laid out before the call returns).
    void MoveWindow(int x, int y, int nWidth, int nHeight, BOOL bRepaint = TRUE);
    void MoveWindow(LPCRECT lpRect, BOOL bRepaint = TRUE);

    // ---- state -----------------------------------------------------------------------------
    void SetWindowText(LPCSTR lpszString);
    void GetWindowText(CString& rString) const;
    BOOL ShowWindow(int nCmdShow);
    // The window's styles; WS_VISIBLE follows the window's own shown state.
    DWORD GetStyle() const;
    CWnd* GetParent() const;
    // Where a control sends its notifications (WM_HSCROLL of a slider): the owner if one was
    // set, otherwise the parent.
    CWnd* GetOwner() const;
    void SetOwner(CWnd* pOwnerWnd);
    CFrameWnd* GetParentFrame() const;
    int GetDlgCtrlID() const;
    CWnd* GetDlgItem(int nID) const;
    CWnd* SetFocus();
    static CWnd* GetFocus();

    // A message box owned by this window (caption nullptr: the application's title).
    int MessageBox(LPCSTR lpszText, LPCSTR lpszCaption = nullptr, UINT nType = MB_OK);

    // The framework's side of the window; nullptr when there is no window.
    framework::Window* GetFrameworkWindow() const { return m_pWindow.get(); }

protected:
    friend class framework::Window;
    // Subclasses that build their own kind of window (frames, bars, controls, dialogs) hand the
    // framework's object over here; Create then registers it and sends WM_CREATE.
    BOOL CreateFrameworkWindow(std::unique_ptr<framework::Window> pWindow, CREATESTRUCT& cs,
                               CWnd* pParentWnd);

private:
    // Takes the window and its children down without running any handler.
    void ReleaseWindow();

    std::unique_ptr<framework::Window> m_pWindow;
    CWnd* m_pOwner = nullptr;
};

// A scroll bar control. The program never creates one; it appears as the type of OnHScroll's
// sender.
class CScrollBar : public CWnd {
    DECLARE_DYNAMIC(CScrollBar)
};

// Registers a window class: its style (CS_*), cursor, background brush (a brush from
// GetSysColorBrush or CreateSolidBrush, or a system colour index plus one) and icon. Returns the
// class name for CREATESTRUCT::lpszClass; the same arguments give the same name.
LPCSTR AfxRegisterWndClass(UINT nClassStyle, HCURSOR hCursor = nullptr, HBRUSH hbrBackground = nullptr,
                           HICON hIcon = nullptr);
// An ownerless message box with the application's title as caption.
int AfxMessageBox(LPCSTR lpszText, UINT nType = MB_OK, UINT nIDHelp = 0);
int AfxMessageBox(UINT nIDPrompt, UINT nType = MB_OK, UINT nIDHelp = UINT(-1));
