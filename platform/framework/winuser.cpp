// The Win32 user and kernel calls over the framework's runtime and Qt's style.
#include <QApplication>
#include <QPalette>
#include <QScreen>
#include <QStyle>

#include <chrono>
#include <thread>

#include "platform/framework/winuser.h"
#include "platform/framework/commctrl.h"
#include "platform/framework/framewindow.h"
#include "platform/framework/hooks.h"
#include "platform/framework/runtime.h"
#include "platform/framework/winbase.h"
#include "platform/framework/wnd.h"

using framework::Runtime;

BOOL PostMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (hWnd && !Runtime::Get().Lookup(hWnd))
        return FALSE;
    Runtime::Get().Post(hWnd, msg, wParam, lParam);
    return TRUE;
}

LRESULT SendMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    CWnd* pWnd = Runtime::Get().Lookup(hWnd);
    return pWnd ? Runtime::Get().Call(pWnd, msg, wParam, lParam) : 0;
}

BOOL PeekMessage(LPMSG pMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax, UINT wRemoveMsg)
{
    if (!pMsg || hWnd || wMsgFilterMin || wMsgFilterMax)
        return FALSE;
    Runtime::Get().ProcessWindowSystemEvents();
    // A menu the user opened runs its own loop, as in Win32 where the pump dispatched the click
    // that opened it: the caller goes on only once the menu is closed.
    framework::HoldWhileFrameMenuOpen();
    return Runtime::Get().Peek(pMsg, (wRemoveMsg & PM_REMOVE) != 0) ? TRUE : FALSE;
}

BOOL TranslateMessage(const MSG* pMsg)
{
    // Qt turns key presses into text itself when the key reaches the widget, so there are no
    // character messages to make: a key message is only reported as one.
    return pMsg && (pMsg->message == WM_KEYDOWN || pMsg->message == WM_SYSKEYDOWN) ? TRUE : FALSE;
}

LRESULT DispatchMessage(const MSG* pMsg)
{
    if (!pMsg)
        return 0;
    CWnd* pWnd = Runtime::Get().Lookup(pMsg->hwnd);
    if (!pWnd)
        return 0;
    const LRESULT result = Runtime::Get().Call(pWnd, pMsg->message, pMsg->wParam, pMsg->lParam);
    if (pMsg->message == WM_PAINT) {
        // A paint handler that drew nothing still answered the paint; it is not asked again.
        if (CWnd* pStill = Runtime::Get().Lookup(pMsg->hwnd))
            pStill->ValidateRect(nullptr);
    }
    return result;
}

void PostQuitMessage(int nExitCode) { Runtime::Get().Quit(nExitCode); }

BOOL IsWindow(HWND hWnd) { return Runtime::Get().Lookup(hWnd) ? TRUE : FALSE; }

int GetSystemMetrics(int nIndex)
{
    const qreal dpr = qApp ? qApp->devicePixelRatio() : 1.0;
    QStyle* pStyle = qApp ? QApplication::style() : nullptr;
    auto device = [dpr](int n) { return int(n * dpr + 0.5); };
    switch (nIndex) {
    case SM_CXVSCROLL:
    case SM_CYHSCROLL:
        return pStyle ? device(pStyle->pixelMetric(QStyle::PM_ScrollBarExtent)) : 0;
    case SM_CXSCREEN:
    case SM_CYSCREEN: {
        QScreen* pScreen = qApp ? QGuiApplication::primaryScreen() : nullptr;
        if (!pScreen)
            return 0;
        const QSize size = pScreen->size();
        return device(nIndex == SM_CXSCREEN ? size.width() : size.height());
    }
    case SM_CYCAPTION:
        return pStyle ? device(pStyle->pixelMetric(QStyle::PM_TitleBarHeight)) : 0;
    case SM_CXBORDER:
    case SM_CYBORDER:
        return 1;
    default:
        return 0;
    }
}

COLORREF GetSysColor(int nIndex)
{
    const QPalette palette = qApp ? QApplication::palette() : QPalette();
    QPalette::ColorRole role = QPalette::Button;
    switch (nIndex) {
    case COLOR_WINDOW:
        role = QPalette::Base;
        break;
    case COLOR_WINDOWTEXT:
        role = QPalette::Text;
        break;
    case COLOR_BTNSHADOW:
        role = QPalette::Dark;
        break;
    case COLOR_BTNTEXT:
        role = QPalette::ButtonText;
        break;
    case COLOR_BTNHIGHLIGHT:
        role = QPalette::Light;
        break;
    case COLOR_3DDKSHADOW:
        role = QPalette::Shadow;
        break;
    case COLOR_3DLIGHT:
        role = QPalette::Midlight;
        break;
    case COLOR_BTNFACE:
    default:
        role = QPalette::Button;
        break;
    }
    const QColor c = palette.color(QPalette::Active, role);
    return RGB(BYTE(c.red()), BYTE(c.green()), BYTE(c.blue()));
}

void InitCommonControls() {}

void Sleep(DWORD dwMilliseconds)
{
    if (framework::Hooks* pHooks = framework::Hooks::Current())
        pHooks->Sleep(dwMilliseconds);
    else if (dwMilliseconds == 0)
        std::this_thread::yield();
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(dwMilliseconds));
}

DWORD GetTickCount() { return Runtime::Get().Now(); }
