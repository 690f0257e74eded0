/*
 * Ties a CWnd object to its handle, registered in the Runtime, and to the framework::Window it
 * owns, which holds the Qt widget. Create builds the widget, and CreateFrameworkWindow registers
 * and links it, then sends WM_CREATE; messages are then split by WindowProc into the On...
 * handlers. A handler may destroy the window it runs for, so code that sends a message looks at
 * m_hWnd or m_pWindow again afterwards. Coordinates stay in device pixels here and are converted
 * only where they pass to or from Qt.
 */
#include "platform/framework/wnd.h"

#include <QApplication>
#include <QWidget>

#include <algorithm>
#include <utility>

#include "platform/framework/app.h"
#include "platform/framework/dc.h"
#include "platform/framework/frame.h"
#include "platform/framework/keys.h"
#include "platform/framework/runtime.h"
#include "platform/framework/surface.h"
#include "platform/framework/window.h"
#include "platform/framework/wndclass.h"
#include "res/winres.h"

IMPLEMENT_DYNCREATE(CWnd, CCmdTarget)
IMPLEMENT_DYNAMIC(CScrollBar, CWnd)

using framework::Runtime;

namespace {

// Where a child of pParent goes: its client area.
QWidget* ParentWidget(const CWnd* pParent)
{
    framework::Window* pWindow = pParent ? pParent->GetFrameworkWindow() : nullptr;
    return pWindow ? pWindow->clientWidget() : nullptr;
}

// A copy: taking a child down changes the list.
std::vector<HWND> ChildrenOf(HWND hWnd)
{
    // A handle without a window gives an empty list, so the callers' loops simply do not run.
    const framework::Window* pWindow = framework::WindowOf(hWnd);
    return pWindow ? pWindow->m_children : std::vector<HWND>{};
}

// The window leaves its parent's list of children.
void LeaveParent(const framework::Window& window)
{
    if (framework::Window* pParent = framework::WindowOf(window.m_hParent))
        std::erase(pParent->m_children, window.m_hWnd);
}

// For widths and heights only: CW_USEDEFAULT and -5 both become 0, 120 stays 120.
int ExtentOrZero(int n) { return n == CW_USEDEFAULT || n < 0 ? 0 : n; }

} // namespace

CWnd::CWnd() = default;

CWnd::~CWnd()
{
    // A window whose object goes without DestroyWindow: no handler can run any more, so the
    // window and its children are only taken down.
    if (m_hWnd) {
        for (HWND hChild : ChildrenOf(m_hWnd)) {
            if (CWnd* pChild = FromHandle(hChild))
                pChild->ReleaseWindow();
        }
        ReleaseWindow();
    }
}

// Takes down this window and those below it without sending WM_DESTROY or calling PostNcDestroy.
// The child CWnd objects themselves are not deleted; they are left without a window, and a second
// call finds m_hWnd null and returns.
void CWnd::ReleaseWindow()
{
    if (!m_hWnd)
        return;
    // Children go first, while their parent can still be found by handle and before its widget,
    // which in Qt owns the child widgets, is deleted.
    for (HWND hChild : ChildrenOf(m_hWnd)) {
        if (CWnd* pChild = FromHandle(hChild))
            pChild->ReleaseWindow();
    }
    if (m_pWindow)
        LeaveParent(*m_pWindow);
    Runtime::Get().Unregister(m_hWnd);
    m_hWnd = nullptr;
    m_pWindow.reset();
}

CWnd* CWnd::FromHandle(HWND hWnd) { return Runtime::Get().Lookup(hWnd); }

BOOL CWnd::Create(LPCSTR lpszClassName, LPCSTR lpszWindowName, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd,
                  UINT nID, CCreateContext* pContext)
{
    CREATESTRUCT cs{};
    cs.lpCreateParams = pContext;
    // As in Win32, a child's id travels in the menu field; CreateFrameworkWindow casts it back
    // into m_nID when the style has WS_CHILD.
    cs.hMenu = reinterpret_cast<HMENU>(std::uintptr_t(nID));
    cs.hwndParent = pParentWnd ? pParentWnd->GetSafeHwnd() : nullptr;
    cs.x = rect.left;
    cs.y = rect.top;
    cs.cx = rect.right - rect.left;
    cs.cy = rect.bottom - rect.top;
    cs.style = LONG(dwStyle);
    cs.lpszName = lpszWindowName;
    cs.lpszClass = lpszClassName;
    // PreCreateWindow may change cs, so the class, style, title and position are read from cs from
    // here on. The parent is still taken from pParentWnd.
    if (!PreCreateWindow(cs)) {
        // An object that deletes itself in PostNcDestroy is gone after this refusal, so nothing
        // may touch a member before the return.
        PostNcDestroy();
        return FALSE;
    }
    auto* pWidget = new framework::SurfaceWidget(ParentWidget(pParentWnd));
    auto pWindow = std::make_unique<framework::SurfaceWindow>(pWidget);
    const framework::WndClassInfo* pClass = framework::FindWndClass(cs.lpszClass);
    // A window class that is not found gets the system window colour; one that is found keeps its
    // own brush, even a null one.
    pWidget->GetSurface().SetBackground(pClass ? pClass->hbrBackground : GetSysColorBrush(COLOR_WINDOW));
    pWidget->setCursor(framework::CursorShape(pClass ? pClass->hCursor : nullptr));
    return CreateFrameworkWindow(std::move(pWindow), cs, pParentWnd);
}

// The order matters: handle, parent link, styles, geometry, surface and title are all in place
// before WM_CREATE, so OnCreate can use the window and create children in it. An object that
// already has a window is refused.
BOOL CWnd::CreateFrameworkWindow(std::unique_ptr<framework::Window> pWindow, CREATESTRUCT& cs, CWnd* pParentWnd)
{
    if (m_hWnd || !pWindow || !pWindow->widget())
        return FALSE;
    m_pWindow = std::move(pWindow);
    // Must come before WM_CREATE, since SendMessage finds the object through its handle.
    m_hWnd = Runtime::Get().Register(this);
    framework::Window& window = *m_pWindow;
    window.m_hWnd = m_hWnd;
    window.m_pWnd = this;
    window.m_hParent = pParentWnd ? pParentWnd->GetSafeHwnd() : nullptr;
    if (framework::Window* pParent = framework::WindowOf(window.m_hParent))
        pParent->m_children.push_back(m_hWnd);
    window.m_dwStyle = DWORD(cs.style);
    window.m_dwExStyle = cs.dwExStyle;
    QWidget* pWidget = window.widget();
    // Only a child takes hMenu as an id; for other windows m_nID stays 0.
    if (pParentWnd && (cs.style & LONG(WS_CHILD)))
        window.m_nID = int(reinterpret_cast<std::uintptr_t>(cs.hMenu));
    // Windows that are not children, and bars placed by a Qt layout, ignore the position in cs
    // here. At a ratio of 2, a cx of 200 becomes a widget 100 logical pixels wide.
    if (pParentWnd && (cs.style & LONG(WS_CHILD)) && !window.m_bLaidOutByQt) {
        const qreal dpr = framework::DevicePixelRatio(pWidget);
        pWidget->setGeometry(
            framework::ToLogical(QRect(cs.x, cs.y, ExtentOrZero(cs.cx), ExtentOrZero(cs.cy)), dpr));
    }
    // Qt holds back the resize event of a hidden widget until it is shown, so the surface is sized
    // by hand now, once the geometry is set and the handle known.
    if (framework::Surface* pSurface = window.surface()) {
        pSurface->SetHandle(m_hWnd);
        pSurface->Resize();
    }
    if (cs.lpszName)
        window.setText(framework::FromLocal(cs.lpszName));
    // -1 from OnCreate cancels the creation. DestroyWindow ends in PostNcDestroy, which may delete
    // this object, so the return follows at once.
    if (SendMessage(WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
        DestroyWindow();
        return FALSE;
    }
    // m_hWnd has to be tested first: if a WM_CREATE handler destroyed the window, m_pWindow was
    // reset and the reference "window" no longer refers to anything. A child is shown only now,
    // with whatever OnCreate put into it.
    if (m_hWnd && window.m_hParent && (cs.style & LONG(WS_CHILD)) && !window.m_bLaidOutByQt)
        pWidget->setVisible((cs.style & LONG(WS_VISIBLE)) != 0);
    return m_hWnd != nullptr;
}

// WM_DESTROY reaches the parent while its children still exist; then each child is destroyed in
// the same way, and only after that is this window taken down.
BOOL CWnd::DestroyWindow()
{
    if (!m_hWnd)
        return FALSE;
    const HWND hWnd = m_hWnd;
    SendMessage(WM_DESTROY);
    for (HWND hChild : ChildrenOf(hWnd)) {
        // Looked up again for each handle, because destroying one child may have destroyed another
        // in the copied list.
        if (CWnd* pChild = FromHandle(hChild))
            pChild->DestroyWindow();
    }
    // Losing the main window ends the program: the main loop is asked to stop with exit code 0.
    if (CWinApp* pApp = AfxGetApp(); pApp && pApp->m_pMainWnd == this) {
        pApp->m_pMainWnd = nullptr;
        PostQuitMessage(0);
    }
    if (m_pWindow && m_pWindow->widget())
        m_pWindow->widget()->hide();
    if (m_pWindow)
        LeaveParent(*m_pWindow);
    Runtime::Get().Unregister(hWnd);
    m_hWnd = nullptr;
    m_pWindow.reset();
    // Must stay the last step that concerns the object, since an override may delete it.
    PostNcDestroy();
    return TRUE;
}

BOOL CWnd::PreCreateWindow(CREATESTRUCT&) { return TRUE; }

BOOL CWnd::PreTranslateMessage(MSG*) { return FALSE; }

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_COMMAND:
        if (OnCommand(wParam, lParam))
            return 0;
        break;
    case WM_CREATE:
        // The result is passed on instead of 0, because -1 tells CreateFrameworkWindow to give up.
        return OnCreate(reinterpret_cast<LPCREATESTRUCT>(lParam));
    case WM_DESTROY:
        OnDestroy();
        return 0;
    case WM_CLOSE:
        OnClose();
        return 0;
    case WM_PAINT:
        OnPaint();
        return 0;
    // With SB_THUMBTRACK (5) at position 70000, wParam is 70000 * 65536 + 5: LOWORD gives 5 and
    // the shift gives 70000, where HIWORD would cut it to 4464. The last argument is null when
    // lParam is not the handle of a CScrollBar.
    case WM_HSCROLL:
        // The position travels above the scroll code in full, so ranges past 65535 keep it.
        OnHScroll(LOWORD(wParam), UINT(wParam >> 16),
                  DYNAMIC_DOWNCAST(CScrollBar, FromHandle(reinterpret_cast<HWND>(lParam))));
        return 0;
    case WM_SIZE:
        // Width is in the low word and height in the high one: 39322400 is 600 * 65536 + 800, a
        // client area of 800 by 600.
        OnSize(UINT(wParam), LOWORD(std::uintptr_t(lParam)), HIWORD(std::uintptr_t(lParam)));
        return 0;
    default:
        break;
    }
    return DefWindowProc(message, wParam, lParam);
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // A key that no override kept for itself goes on to the Qt widget here, so an override that
    // wants normal key handling must call this base version.
    if ((message == WM_KEYDOWN || message == WM_SYSKEYDOWN) && m_pWindow)
        framework::DeliverKey(m_pWindow->widget(), wParam, lParam);
    return 0;
}

BOOL CWnd::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT nID = LOWORD(wParam);
    int nCode = HIWORD(wParam);
    // A nonzero lParam marks a control's notification, which keeps the code from the high word.
    if (lParam == 0) {
        // A command from a menu, an accelerator or a toolbar: its rule decides, once more, now.
        CCmdUI state;
        state.m_nID = nID;
        state.DoUpdate(this, TRUE);
        // TRUE means handled: a disabled command stops here and no handler sees it.
        if (!state.m_bEnabled)
            return TRUE;
        // Replaces the high word, which in Win32 is 0 for a menu and 1 for an accelerator, so both
        // reach the same handler.
        nCode = CN_COMMAND;
    }
    return OnCmdMsg(nID, nCode, nullptr, nullptr);
}

int CWnd::OnCreate(LPCREATESTRUCT) { return 0; }

void CWnd::OnDestroy() {}

// An override that does not call this keeps the window open.
void CWnd::OnClose() { DestroyWindow(); }

void CWnd::OnPaint()
{
    // Opening and closing the paint DC is the whole default paint; nothing is drawn on top of the
    // background.
    CPaintDC dc(this);
}

void CWnd::OnHScroll(UINT, UINT, CScrollBar*) {}

void CWnd::OnSize(UINT, int, int) {}

// Also called when PreCreateWindow refuses. The default leaves the object to its owner; a class
// that owns itself deletes itself in its override.
void CWnd::PostNcDestroy() {}

BOOL CWnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    // Without a window m_hWnd is null, which the global call accepts as a thread message: it is
    // queued and returns TRUE, but no window handles it.
    return ::PostMessage(m_hWnd, message, wParam, lParam);
}

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    return ::SendMessage(m_hWnd, message, wParam, lParam);
}

// ---- painting --------------------------------------------------------------------------------

void CWnd::Invalidate(BOOL bErase) { InvalidateRect(nullptr, bErase); }

// A window with a surface collects the region in device pixels and is painted through WM_PAINT.
// Any other is drawn by Qt, which takes logical pixels, and bErase has no effect there. A null
// rectangle means the whole window.
void CWnd::InvalidateRect(LPCRECT lpRect, BOOL bErase)
{
    if (!m_pWindow || !m_pWindow->widget())
        return;
    if (framework::Surface* pSurface = m_pWindow->surface()) {
        pSurface->Invalidate(lpRect ? QRegion(framework::ToQRect(*lpRect)) : QRegion(pSurface->Bounds()), bErase);
        return;
    }
    QWidget* pWidget = m_pWindow->widget();
    if (lpRect)
        pWidget->update(framework::ToLogical(framework::ToQRect(*lpRect), framework::DevicePixelRatio(pWidget)));
    else
        pWidget->update();
}

void CWnd::ValidateRect(LPCRECT lpRect)
{
    // Without a surface there is no region kept here, so nothing happens.
    if (framework::Surface* pSurface = m_pWindow ? m_pWindow->surface() : nullptr)
        pSurface->Validate(lpRect ? QRegion(framework::ToQRect(*lpRect)) : QRegion(pSurface->Bounds()));
}

// Paints before returning: WM_PAINT is sent straight to the handler instead of waiting for the
// queue to empty. This window goes first, then its children, each with its own invalid region.
void CWnd::UpdateWindow()
{
    if (!m_pWindow || !m_pWindow->widget())
        return;
    if (framework::Surface* pSurface = m_pWindow->surface()) {
        // With nothing invalid the handler is not run, but the children are still visited.
        if (!pSurface->Invalid().isEmpty()) {
            SendMessage(WM_PAINT);
            // A handler that painted nothing still answered the paint.
            if (m_pWindow && (pSurface = m_pWindow->surface()) != nullptr)
                pSurface->Validate(pSurface->Bounds());
        }
    } else {
        m_pWindow->widget()->repaint();
    }
    for (HWND hChild : ChildrenOf(m_hWnd)) {
        if (CWnd* pChild = FromHandle(hChild))
            pChild->UpdateWindow();
    }
}

BOOL CWnd::RedrawWindow(LPCRECT lpRectUpdate, std::nullptr_t, UINT flags)
{
    if (!m_hWnd)
        return FALSE;
    // Invalidation comes first so that the update below already covers it. RDW_INVALIDATE |
    // RDW_UPDATENOW alone repaints at once without erasing.
    if (flags & RDW_INVALIDATE)
        InvalidateRect(lpRectUpdate, (flags & RDW_ERASE) != 0);
    if (flags & RDW_UPDATENOW)
        UpdateWindow();
    return TRUE;
}

// ---- geometry --------------------------------------------------------------------------------

void CWnd::GetClientRect(LPRECT lpRect) const
{
    QWidget* pClient = m_pWindow ? m_pWindow->clientWidget() : nullptr;
    if (!lpRect)
        return;
    if (!pClient) {
        *lpRect = RECT{0, 0, 0, 0};
        return;
    }
    // The origin is always 0, 0, so right and bottom are the size: 200 by 100 logical pixels at a
    // ratio of 1.5 give 300 by 150.
    const QRect rc = framework::ToDevice(QRect(QPoint(0, 0), pClient->size()), framework::DevicePixelRatio(pClient));
    *lpRect = RECT{0, 0, rc.width(), rc.height()};
}

void CWnd::GetWindowRect(LPRECT lpRect) const
{
    QWidget* pWidget = m_pWindow ? m_pWindow->widget() : nullptr;
    if (!lpRect)
        return;
    if (!pWidget) {
        *lpRect = RECT{0, 0, 0, 0};
        return;
    }
    // A top-level window counts the frame drawn by the window system; a child has none, so its own
    // corner is mapped to the screen.
    const QRect rcLogical = pWidget->isWindow() ? pWidget->frameGeometry()
                                                : QRect(pWidget->mapToGlobal(QPoint(0, 0)), pWidget->size());
    *lpRect = framework::ToRECT(framework::ToDevice(rcLogical, framework::DevicePixelRatio(pWidget)));
}

void CWnd::ScreenToClient(LPPOINT lpPoint) const
{
    QWidget* pClient = m_pWindow ? m_pWindow->clientWidget() : nullptr;
    if (!lpPoint || !pClient)
        return;
    // The empty rectangle only carries the corner through ToDevice. A client corner at logical
    // 100, 50 with a ratio of 2 is 200, 100 in device pixels, so the screen point 230, 140 becomes
    // 30, 40.
    const QPoint origin = framework::ToDevice(QRect(pClient->mapToGlobal(QPoint(0, 0)), QSize(0, 0)),
                                              framework::DevicePixelRatio(pClient))
                              .topLeft();
    lpPoint->x -= origin.x();
    lpPoint->y -= origin.y();
}

void CWnd::ScreenToClient(LPRECT lpRect) const
{
    if (!lpRect)
        return;
    POINT tl{lpRect->left, lpRect->top};
    POINT br{lpRect->right, lpRect->bottom};
    // Without a window the points come back unchanged, and so does the rectangle.
    ScreenToClient(&tl);
    ScreenToClient(&br);
    *lpRect = RECT{tl.x, tl.y, br.x, br.y};
}

void CWnd::ClientToScreen(LPPOINT lpPoint) const
{
    QWidget* pClient = m_pWindow ? m_pWindow->clientWidget() : nullptr;
    if (!lpPoint || !pClient)
        return;
    // The same origin as in ScreenToClient, added instead of subtracted, so the two undo each
    // other exactly while the window stays put.
    const QPoint origin = framework::ToDevice(QRect(pClient->mapToGlobal(QPoint(0, 0)), QSize(0, 0)),
                                              framework::DevicePixelRatio(pClient))
                              .topLeft();
    lpPoint->x += origin.x();
    lpPoint->y += origin.y();
}

void CWnd::ClientToScreen(LPRECT lpRect) const
{
    if (!lpRect)
        return;
    POINT tl{lpRect->left, lpRect->top};
    POINT br{lpRect->right, lpRect->bottom};
    ClientToScreen(&tl);
    ClientToScreen(&br);
    *lpRect = RECT{tl.x, tl.y, br.x, br.y};
}

void CWnd::MoveWindow(int x, int y, int nWidth, int nHeight, BOOL bRepaint)
{
    QWidget* pWidget = m_pWindow ? m_pWindow->widget() : nullptr;
    if (!pWidget)
        return;
    const qreal dpr = framework::DevicePixelRatio(pWidget);
    // Negative sizes count as 0.
    const QRect rc = framework::ToLogical(QRect(x, y, std::max(0, nWidth), std::max(0, nHeight)), dpr);
    if (pWidget->isWindow()) {
        // The rectangle is the window's outer one, as GetWindowRect gives it: the frame the
        // window system draws around the widget is inside it.
        const QSize frameExtra = pWidget->frameGeometry().size() - pWidget->size();
        pWidget->move(rc.topLeft());
        // QWidget::resize takes the size without the frame: an outer 400 by 300 with a frame of 2
        // by 30 leaves 398 by 270. A rectangle smaller than the frame gives 0, not a negative
        // size.
        pWidget->resize((rc.size() - frameExtra).expandedTo(QSize(0, 0)));
        framework::ApplyLayoutNow(pWidget);
    } else {
        pWidget->setGeometry(rc);
    }
    // A surface invalidates by itself what a resize uncovers, so only windows drawn by Qt are
    // updated here.
    if (bRepaint && !m_pWindow->surface())
        pWidget->update();
}

void CWnd::MoveWindow(LPCRECT lpRect, BOOL bRepaint)
{
    if (lpRect)
        MoveWindow(lpRect->left, lpRect->top, lpRect->right - lpRect->left, lpRect->bottom - lpRect->top, bRepaint);
}

// ---- state -----------------------------------------------------------------------------------

void CWnd::SetWindowText(LPCSTR lpszString)
{
    if (m_pWindow)
        m_pWindow->setText(framework::FromLocal(lpszString ? lpszString : ""));
}

void CWnd::GetWindowText(CString& rString) const
{
    rString = m_pWindow ? CString(framework::ToLocal(m_pWindow->text()).c_str()) : CString();
}

BOOL CWnd::ShowWindow(int nCmdShow)
{
    QWidget* pWidget = m_pWindow ? m_pWindow->widget() : nullptr;
    if (!pWidget)
        return FALSE;
    // Read before the change, as the result is the earlier state. isHidden looks at the widget's
    // own flag, so a child shown inside a hidden parent counts as visible.
    const BOOL bWasVisible = !pWidget->isHidden();
    switch (nCmdShow) {
    case SW_HIDE:
        pWidget->hide();
        break;
    case SW_SHOWMAXIMIZED:
        pWidget->showMaximized();
        break;
    case SW_SHOWMINIMIZED:
        pWidget->showMinimized();
        break;
    case SW_RESTORE:
        pWidget->showNormal();
        break;
    // show() keeps a maximized or minimized state, which SW_RESTORE clears; SW_SHOW and
    // SW_SHOWNORMAL both end up here.
    default:
        pWidget->show();
        break;
    }
    if (pWidget->isWindow())
        framework::ApplyLayoutNow(pWidget);
    return bWasVisible;
}

DWORD CWnd::GetStyle() const
{
    if (!m_pWindow)
        return 0;
    QWidget* pWidget = m_pWindow->widget();
    // m_dwStyle holds the bits given at creation, so these two are read from the widget instead.
    // Qt also reports a child of a disabled widget as disabled, and WS_DISABLED follows that.
    const DWORD dwVisible = pWidget && !pWidget->isHidden() ? WS_VISIBLE : 0;
    const DWORD dwDisabled = pWidget && !pWidget->isEnabled() ? WS_DISABLED : 0;
    return (m_pWindow->m_dwStyle & ~(WS_VISIBLE | WS_DISABLED)) | dwVisible | dwDisabled;
}

CWnd* CWnd::GetParent() const { return m_pWindow ? FromHandle(m_pWindow->m_hParent) : nullptr; }

CWnd* CWnd::GetOwner() const
{
    // An owner counts only while its handle leads back to it; once its window is destroyed, the
    // parent takes its place.
    if (m_pOwner && FromHandle(m_pOwner->GetSafeHwnd()) == m_pOwner)
        return m_pOwner;
    return GetParent();
}

void CWnd::SetOwner(CWnd* pOwnerWnd) { m_pOwner = pOwnerWnd; }

CFrameWnd* CWnd::GetParentFrame() const
{
    // The search starts at the parent, so a frame gets the frame around it, not itself.
    for (CWnd* p = GetParent(); p; p = p->GetParent()) {
        if (auto* pFrame = dynamic_cast<CFrameWnd*>(p))
            return pFrame;
    }
    return nullptr;
}

int CWnd::GetDlgCtrlID() const { return m_pWindow ? m_pWindow->m_nID : 0; }

CWnd* CWnd::GetDlgItem(int nID) const
{
    if (!m_hWnd)
        return nullptr;
    // Looks at direct children only, in creation order, so the first one wins when ids repeat.
    for (HWND hChild : ChildrenOf(m_hWnd)) {
        CWnd* pChild = FromHandle(hChild);
        if (pChild && pChild->GetDlgCtrlID() == nID)
            return pChild;
    }
    return nullptr;
}

CWnd* CWnd::SetFocus()
{
    // Taken before the focus moves, since it is the return value.
    CWnd* pPrevious = GetFocus();
    if (m_pWindow && m_pWindow->widget()) {
        QWidget* pWidget = m_pWindow->widget();
        // Qt gives keyboard input only to a widget in the active window, so the top-level window
        // is activated as well.
        pWidget->window()->activateWindow();
        pWidget->setFocus(Qt::OtherFocusReason);
    }
    return pPrevious;
}

CWnd* CWnd::GetFocus()
{
    // The focus may sit in a Qt widget inside a window; the search upwards finds the CWnd around
    // it, or null if there is none.
    framework::Window* pWindow = framework::WindowOfWidget(QApplication::focusWidget());
    return pWindow ? pWindow->m_pWnd : nullptr;
}

int CWnd::MessageBox(LPCSTR lpszText, LPCSTR lpszCaption, UINT nType)
{
    return ::MessageBoxA(m_hWnd, lpszText, lpszCaption ? lpszCaption : AfxGetAppName(), nType);
}

int AfxMessageBox(LPCSTR lpszText, UINT nType, UINT)
{
    return ::MessageBoxA(nullptr, lpszText, AfxGetAppName(), nType);
}

int AfxMessageBox(UINT nIDPrompt, UINT nType, UINT)
{
    const char* psz = LoadStringResource(nIDPrompt);
    // An id without a string shows an empty message instead of passing null on.
    return AfxMessageBox(psz ? psz : "", nType, 0);
}
