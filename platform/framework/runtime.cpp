/*
 * Bridges a Win32-style message queue to Qt's event loop. Posting a message or asking for a paint
 * arms a single wake-up event; its delivery dispatches one message and arms again while work
 * remains, so Qt's own events get their turn in between. When Qt is about to block with nothing
 * left to do and the main loop is in control, the idle pass runs instead. The state is one
 * unlocked singleton, and three depth counters (handlers, modal loops, suppression) decide what a
 * wake-up may do.
 */
#include "platform/framework/runtime.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QObject>

#include <algorithm>
#include <utility>

#include "platform/framework/app.h"
#include "platform/framework/frame.h"
#include "platform/framework/wnd.h"

namespace framework {
namespace {

// Handles look like the window system's: far from small integers, never reused.
constexpr std::uintptr_t kFirstHandle = 0x10000;
constexpr std::uintptr_t kHandleStep = 4;

const QEvent::Type kWakeEvent = QEvent::Type(QEvent::registerEventType());

// Turns a wake-up event into a call to OnWake. It holds no state, so deleting it in Shutdown loses
// nothing but the pending event.
class Waker : public QObject {
public:
    bool event(QEvent* pEvent) override
    {
        if (pEvent->type() != kWakeEvent)
            return QObject::event(pEvent);
        Runtime::Get().OnWake();
        return true;
    }
};

// Starts on first use. The Runtime constructor calls it, so Now() counts from the creation of the
// runtime.
QElapsedTimer& Clock()
{
    static QElapsedTimer s_clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return s_clock;
}

// Counts a running handler for as long as it runs, whatever way it leaves.
class HandlerScope {
public:
    explicit HandlerScope(int& nDepth) : m_nDepth(nDepth) { ++m_nDepth; }
    ~HandlerScope() { --m_nDepth; }
    HandlerScope(const HandlerScope&) = delete;
    HandlerScope& operator=(const HandlerScope&) = delete;

private:
    int& m_nDepth;
};

// With an application object, its answer alone decides. Without one, the message is offered to the
// target window and then to each parent in turn, until one of them consumes it.
bool PreTranslate(MSG& msg)
{
    if (CWinApp* pApp = AfxGetApp())
        return pApp->PreTranslateMessage(&msg) != FALSE;
    for (CWnd* pWnd = CWnd::FromHandle(msg.hwnd); pWnd; pWnd = pWnd->GetParent()) {
        if (pWnd->PreTranslateMessage(&msg))
            return true;
    }
    return false;
}

} // namespace

Runtime& Runtime::Get()
{
    static Runtime s_runtime;
    return s_runtime;
}

Runtime::Runtime() : m_nNextHandle(kFirstHandle) { Clock(); }

HWND Runtime::Register(CWnd* pWnd)
{
    // Handles run 0x10000, 0x10004, 0x10008 and so on. Because they only grow, appending keeps the
    // table sorted, which the binary searches in Unregister and Lookup depend on.
    const std::uintptr_t n = m_nNextHandle;
    m_nNextHandle += kHandleStep;
    m_windows.emplace_back(n, pWnd);
    return reinterpret_cast<HWND>(n);
}

void Runtime::Unregister(HWND hWnd)
{
    const auto n = reinterpret_cast<std::uintptr_t>(hWnd);
    auto it = std::lower_bound(m_windows.begin(), m_windows.end(), n,
                               [](const auto& entry, std::uintptr_t key) { return entry.first < key; });
    if (it != m_windows.end() && it->first == n)
        m_windows.erase(it);
    // A paint left pending would make Peek return WM_PAINT for a dead handle again and again,
    // since taking it does not remove it.
    PaintDone(hWnd);
}

CWnd* Runtime::Lookup(HWND hWnd) const
{
    const auto n = reinterpret_cast<std::uintptr_t>(hWnd);
    auto it = std::lower_bound(m_windows.begin(), m_windows.end(), n,
                               [](const auto& entry, std::uintptr_t key) { return entry.first < key; });
    return (it != m_windows.end() && it->first == n) ? it->second : nullptr;
}

// Returns a copy, so a caller can walk it while handlers create or destroy windows.
std::vector<CWnd*> Runtime::Windows() const
{
    std::vector<CWnd*> result;
    result.reserve(m_windows.size());
    for (const auto& entry : m_windows)
        result.push_back(entry.second);
    return result;
}

void Runtime::Post(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    m_posted.push_back(MSG{hWnd, message, wParam, lParam, Now(), POINT{0, 0}});
    Arm();
}

bool Runtime::Peek(MSG* pMsg, bool bRemove)
{
    // Posted messages go first; a paint is produced only once the queue is empty.
    if (!m_posted.empty()) {
        *pMsg = m_posted.front();
        if (bRemove)
            m_posted.pop_front();
        return true;
    }
    if (!m_paintPending.empty()) {
        // A paint stays due until the window is painted, as in Win32: taking it removes nothing.
        *pMsg = MSG{m_paintPending.front(), WM_PAINT, 0, 0, Now(), POINT{0, 0}};
        return true;
    }
    return false;
}

void Runtime::NeedsPaint(HWND hWnd)
{
    // Several requests before the next paint collapse into one WM_PAINT.
    if (std::find(m_paintPending.begin(), m_paintPending.end(), hWnd) == m_paintPending.end())
        m_paintPending.push_back(hWnd);
    Arm();
}

void Runtime::PaintDone(HWND hWnd) { std::erase(m_paintPending, hWnd); }

LRESULT Runtime::Call(CWnd* pWnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    HandlerScope scope(m_nHandlerDepth);
    return pWnd->WindowProc(message, wParam, lParam);
}

bool Runtime::HasWork() const { return !m_posted.empty() || !m_paintPending.empty(); }

void Runtime::Arm()
{
    // At most one wake-up is in flight. Before the application exists nothing is sent, and the
    // work stays queued until a later call.
    if (m_bArmed || !QCoreApplication::instance())
        return;
    if (!m_pWaker) {
        // The waker is also the context object of the connection, so deleting it disconnects the
        // idle hook.
        m_pWaker = new Waker;
        QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, m_pWaker,
                         [] { Runtime::Get().OnAboutToBlock(); });
    }
    m_bArmed = true;
    QCoreApplication::postEvent(m_pWaker, new QEvent(kWakeEvent));
}

void Runtime::OnWake()
{
    // Cleared before dispatching: the handler may open a modal loop, and messages posted there
    // need a fresh wake-up to be delivered.
    m_bArmed = false;
    if (m_nSuppress > 0)
        return;
    DispatchOne(InMainLoop());
    if (HasWork())
        Arm();
}

void Runtime::ProcessWindowSystemEvents()
{
    if (!QCoreApplication::instance())
        return;
    // A counter rather than a flag, so nested calls keep wake-ups suppressed until the outermost
    // one ends. A wake-up swallowed meanwhile is replaced by the Arm below.
    ++m_nSuppress;
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    --m_nSuppress;
    if (HasWork())
        Arm();
}

void Runtime::ProcessLayoutEvents()
{
    if (!QCoreApplication::instance())
        return;
    ++m_nSuppress;
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    --m_nSuppress;
    if (HasWork())
        Arm();
}

bool Runtime::DispatchOne(bool bMainLoop)
{
    MSG msg;
    if (!Peek(&msg, true))
        return false;
    if (bMainLoop && PreTranslate(msg))
        return true;
    TranslateMessage(&msg);
    DispatchMessage(&msg);
    return true;
}

void Runtime::OnAboutToBlock()
{
    // Nested event loops share this dispatcher and also signal before they block, hence the check
    // for the main loop.
    if (!InMainLoop() || HasWork())
        return;
    RunIdlePass();
}

void Runtime::RunIdlePass()
{
    for (CWnd* pWnd : Windows()) {
        if (auto* pFrame = dynamic_cast<CFrameWnd*>(pWnd); pFrame && Lookup(pFrame->GetSafeHwnd()))
            pFrame->OnIdleUpdate();
    }
}

int Runtime::RunMainLoop()
{
    if (!QCoreApplication::instance())
        return 0;
    // A quit requested before the loop starts has no loop to exit, so it is honoured here. The
    // flag is never cleared, and later calls return at once too.
    if (m_bQuit)
        return m_nExitCode;
    QEventLoop loop;
    QEventLoop* pOuter = std::exchange(m_pMainLoop, &loop);
    // Arming (even with nothing to do) makes sure the loop wakes at least once, so the idle pass
    // runs when it would otherwise already be idle.
    if (!m_pWaker || HasWork())
        Arm();
    loop.exec();
    m_pMainLoop = pOuter;
    return m_nExitCode;
}

void Runtime::Quit(int nExitCode)
{
    m_bQuit = true;
    m_nExitCode = nExitCode;
    if (m_pMainLoop)
        m_pMainLoop->exit(nExitCode);
}

void Runtime::Shutdown()
{
    // Deleting the waker also drops its undelivered event, so the armed flag must be reset or Arm
    // would wait for a wake-up that never comes.
    delete m_pWaker;
    m_pWaker = nullptr;
    m_bArmed = false;
}

// Milliseconds cut to a 32-bit DWORD, which wraps to zero after about 49.7 days.
DWORD Runtime::Now() const { return DWORD(Clock().elapsed()); }

} // namespace framework
