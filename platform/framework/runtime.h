// The framework's process-wide state: the window handle table, the program's message queue and
// the loops that take messages out of it.
//
// The queue holds posted messages in order. Paints are not queued: like Win32, a window whose
// invalid region is not empty yields WM_PAINT when no posted message waits. A Qt event (the
// wake-up) is pending whenever the queue has work, so every Qt event loop running at the moment
// - the main loop, a dialog's or a message box's modal loop - dispatches one message per wake-up.
// Only the main loop (no handler running, no modal loop open) translates accelerators and runs
// the idle pass. While PeekMessage lets Qt deliver its pending events, wake-ups dispatch nothing.
#pragma once

#include <cstdint>
#include <deque>
#include <utility>
#include <vector>

#include "platform/framework/winuser.h"

class CWnd;
class QEventLoop;
class QObject;

namespace framework {

class Runtime {
public:
    static Runtime& Get();

    // ---- handles ---------------------------------------------------------------------------
    HWND Register(CWnd* pWnd);
    void Unregister(HWND hWnd);
    CWnd* Lookup(HWND hWnd) const;
    // Live windows in creation order.
    std::vector<CWnd*> Windows() const;

    // ---- queue -----------------------------------------------------------------------------
    void Post(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);
    // The oldest message, or the WM_PAINT of the first window that needs painting.
    bool Peek(MSG* pMsg, bool bRemove);
    int PostedCount() const { return int(m_posted.size()); }
    void NeedsPaint(HWND hWnd);
    void PaintDone(HWND hWnd);
    // Runs the window's handler; counts as a handler running while it does.
    LRESULT Call(CWnd* pWnd, UINT message, WPARAM wParam, LPARAM lParam);

    // ---- loops -----------------------------------------------------------------------------
    // Qt delivers its pending events; wake-ups during this dispatch nothing.
    void ProcessWindowSystemEvents();
    // Qt applies pending geometry changes (no input is delivered, nothing is dispatched).
    void ProcessLayoutEvents();
    // Takes one message and dispatches it; with bMainLoop, accelerators are translated first.
    bool DispatchOne(bool bMainLoop);
    // True when no handler runs and no modal loop is open: the main loop is in control.
    bool InMainLoop() const { return m_nHandlerDepth == 0 && m_nModalDepth == 0 && m_nSuppress == 0; }
    void EnterModal() { ++m_nModalDepth; }
    void LeaveModal() { --m_nModalDepth; }
    // The main loop: runs until PostQuitMessage and returns its exit code.
    int RunMainLoop();
    void Quit(int nExitCode);
    // The idle pass: toolbar update rules and the status bar's idle text of every frame.
    void RunIdlePass();
    // Called by the Qt side when Qt is about to wait.
    void OnAboutToBlock();
    // Called by the wake-up event.
    void OnWake();
    DWORD Now() const;
    // Lets go of the Qt objects before the QApplication goes.
    void Shutdown();

    // A message waits, or a window needs painting.
    bool HasWork() const;
    // Makes sure a wake-up is pending, so the next event loop to run dispatches (or, with nothing
    // to dispatch, reaches its idle pass) at least once.
    void Arm();

private:
    Runtime();

    std::uintptr_t m_nNextHandle;
    std::vector<std::pair<std::uintptr_t, CWnd*>> m_windows;  // ascending handles
    std::deque<MSG> m_posted;
    std::vector<HWND> m_paintPending;
    QObject* m_pWaker = nullptr;
    QEventLoop* m_pMainLoop = nullptr;
    bool m_bArmed = false;
    bool m_bQuit = false;
    int m_nExitCode = 0;
    int m_nHandlerDepth = 0;
    int m_nModalDepth = 0;
    int m_nSuppress = 0;
};

// A modal loop's lifetime: while it runs, wake-ups dispatch without accelerators or idle pass.
class ModalScope {
public:
    ModalScope() { Runtime::Get().EnterModal(); }
    ~ModalScope() { Runtime::Get().LeaveModal(); }
    ModalScope(const ModalScope&) = delete;
    ModalScope& operator=(const ModalScope&) = delete;
};

} // namespace framework
