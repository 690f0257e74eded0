#include "files/removalonsignal.h"

#include <fcntl.h>
#include <pthread.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <mutex>

#include "files/signalchain.h"

namespace avifile {
namespace {

// Every signal whose default action ends the process (and that a handler can catch); the
// real-time signals, which end it too, are added at run time, as their range is the C library's.
constexpr int kFixedSignals[] = {SIGHUP,  SIGINT,  SIGQUIT, SIGILL,  SIGTRAP,   SIGABRT, SIGBUS,  SIGFPE,
                                 SIGUSR1, SIGSEGV, SIGUSR2, SIGPIPE, SIGALRM,   SIGTERM, SIGXCPU, SIGXFSZ,
                                 SIGVTALRM, SIGPROF, SIGIO, SIGPWR, SIGSYS,
#ifdef SIGSTKFLT
                                 SIGSTKFLT,
#endif
};
constexpr int kMaxSignal = 65;  // past the highest signal number of Linux
// Saves under way at once in one process; past that a save still runs, unguarded.
constexpr int kSlots = 16;
constexpr std::size_t kNameBytes = 256;  // a file name's 255 bytes and the terminating zero
// How long a handler waits, at most, for a place that another thread is filling in.
constexpr int kWaitSteps = 1000;
constexpr long kWaitStepNanoseconds = 1000000;

// A place goes Free -> Claimed (its owner fills it in and creates the file) -> Armed (the file
// exists) -> Free again when the owner has renamed or removed the file. A handler takes an armed
// place to Removing while it unlinks the name and leaves it Removed for the owner to free, so no
// place is filled in again while a handler reads it.
enum SlotState : int { kFree, kClaimed, kArmed, kRemoving, kRemoved };

struct Slot {
    std::atomic<int> state{kFree};
    int dirFd = -1;
    char szName[kNameBytes] = {};
};
static_assert(std::atomic<int>::is_always_lock_free, "the handler reads the places without a lock");

Slot g_slots[kSlots];

// The handlers go in with the first claimed place and out with the last, under a lock the handler
// never takes.
std::mutex g_mutex;
int g_nClaimed = 0;
struct sigaction g_previous[kMaxSignal];
bool g_bInstalled[kMaxSignal] = {};

bool EndsTheProcess(int nSignal)
{
    for (int n : kFixedSignals) {
        if (n == nSignal)
            return true;
    }
    return nSignal >= SIGRTMIN && nSignal <= SIGRTMAX && nSignal < kMaxSignal;
}

sigset_t TheSignals()
{
    sigset_t set;
    sigemptyset(&set);
    for (int nSignal = 1; nSignal < kMaxSignal; ++nSignal) {
        if (EndsTheProcess(nSignal))
            sigaddset(&set, nSignal);
    }
    return set;
}

void Pause()
{
    const timespec step{0, kWaitStepNanoseconds};
    ::nanosleep(&step, nullptr);
}

void RemoveArmedFiles()
{
    for (Slot& slot : g_slots) {
        // A place being filled in belongs to a thread that holds the signals back: it is armed or
        // freed in a moment.
        for (int i = 0; i < kWaitSteps && slot.state.load() == kClaimed; ++i)
            Pause();
        int nState = kArmed;
        if (slot.state.compare_exchange_strong(nState, kRemoving)) {
            ::unlinkat(slot.dirFd, slot.szName, 0);
            slot.state.store(kRemoved);
        }
    }
}

void OnInterruption(int nSignal, siginfo_t* pInfo, void* pContext)
{
    const int nSavedErrno = errno;
    RemoveArmedFiles();
    const bool bKnown = nSignal > 0 && nSignal < kMaxSignal && g_bInstalled[nSignal];
    if (!bKnown || !CallPreviousHandler(g_previous[nSignal], nSignal, pInfo, pContext)) {
        // The signal is held back while its handler runs: it is delivered again, to its default
        // action, as soon as this returns, and the process ends as killed by it (with a core dump
        // where that action makes one). A fault the program caused comes again by itself.
        ::signal(nSignal, SIG_DFL);
        ::raise(nSignal);
    }
    errno = nSavedErrno;
}

bool IsOurs(const struct sigaction& action)
{
    return (action.sa_flags & SA_SIGINFO) && action.sa_sigaction == OnInterruption;
}

void InstallHandlers()
{
    const sigset_t all = TheSignals();
    for (int nSignal = 1; nSignal < kMaxSignal; ++nSignal) {
        g_bInstalled[nSignal] = false;
        if (!EndsTheProcess(nSignal))
            continue;
        struct sigaction current{};
        if (::sigaction(nSignal, nullptr, &current) != 0 || IsOurs(current))
            continue;
        // A signal the process was told to ignore stays ignored: the save goes on.
        if (!(current.sa_flags & SA_SIGINFO) && current.sa_handler == SIG_IGN)
            continue;
        g_previous[nSignal] = current;
        struct sigaction ours{};
        ours.sa_sigaction = OnInterruption;
        // A handler that runs on its own stack (for a stack overflow) still can.
        ours.sa_flags = SA_SIGINFO | (current.sa_flags & (SA_RESTART | SA_ONSTACK));
        ours.sa_mask = all;
        // Only once the previous action is kept may the handler find it.
        g_bInstalled[nSignal] = true;
        if (::sigaction(nSignal, &ours, nullptr) != 0)
            g_bInstalled[nSignal] = false;
    }
}

void RestoreHandlers()
{
    for (int nSignal = 1; nSignal < kMaxSignal; ++nSignal) {
        struct sigaction current{};
        // Only a handler still ours goes: one the process set meanwhile stays.
        if (g_bInstalled[nSignal] && ::sigaction(nSignal, nullptr, &current) == 0 && IsOurs(current))
            ::sigaction(nSignal, &g_previous[nSignal], nullptr);
        g_bInstalled[nSignal] = false;
    }
}

} // namespace

bool RemovalOnSignal::Claim(int dirFd)
{
    Release();
    for (int i = 0; i < kSlots; ++i) {
        int nState = kFree;
        if (!g_slots[i].state.compare_exchange_strong(nState, kClaimed))
            continue;
        g_slots[i].dirFd = dirFd;
        g_slots[i].szName[0] = '\0';
        m_nSlot = i;
        const std::lock_guard<std::mutex> lock(g_mutex);
        if (g_nClaimed++ == 0)
            InstallHandlers();
        return true;
    }
    return false;
}

void RemovalOnSignal::SetName(const char* pszName)
{
    if (m_nSlot < 0)
        return;
    char* pszSlot = g_slots[m_nSlot].szName;
    std::size_t n = 0;
    for (; n + 1 < kNameBytes && pszName[n] != '\0'; ++n)
        pszSlot[n] = pszName[n];
    pszSlot[n] = '\0';
}

void RemovalOnSignal::Arm()
{
    if (m_nSlot >= 0)
        g_slots[m_nSlot].state.store(kArmed);
}

void RemovalOnSignal::Release()
{
    if (m_nSlot < 0)
        return;
    Slot& slot = g_slots[m_nSlot];
    for (;;) {
        int nState = slot.state.load();
        // A handler on another thread is removing the file; the process ends in a moment.
        if (nState == kRemoving) {
            Pause();
            continue;
        }
        if (slot.state.compare_exchange_weak(nState, kFree))
            break;
    }
    m_nSlot = -1;
    const std::lock_guard<std::mutex> lock(g_mutex);
    if (--g_nClaimed == 0)
        RestoreHandlers();
}

InterruptionsHeld::InterruptionsHeld()
{
    const sigset_t held = TheSignals();
    m_bHeld = ::pthread_sigmask(SIG_BLOCK, &held, &m_oldMask) == 0;
}

InterruptionsHeld::~InterruptionsHeld()
{
    if (m_bHeld)
        ::pthread_sigmask(SIG_SETMASK, &m_oldMask, nullptr);
}

} // namespace avifile
