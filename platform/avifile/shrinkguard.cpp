#include "platform/avifile/shrinkguard.h"

#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <mutex>

#include "platform/avifile/signalchain.h"

namespace avifile {
namespace {

// Files open for reading at once: the program opens one, tests and tools a few.
constexpr int kSlots = 64;
constexpr std::uint64_t kNothingDamaged = UINT64_MAX;

// One watched mapping. Only atomics, so that the signal handler may read them at any moment.
struct Watch {
    std::atomic<std::uintptr_t> nBegin{0};
    std::atomic<std::uintptr_t> nEnd{0};
    std::atomic<std::uint64_t> nFirstDamaged{kNothingDamaged};  // offset of the first vanished page
};

Watch g_aWatches[kSlots];
struct sigaction g_previous {};
std::uintptr_t g_nPageSize = 4096;  // read once, before the handler is installed
std::once_flag g_installed;

void PassOn(int nSignal, siginfo_t* pInfo, void* pContext)
{
    if (CallPreviousHandler(g_previous, nSignal, pInfo, pContext))
        return;
    // The default action: returning re-runs the faulting access, which then kills the process.
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(nSignal, &dfl, nullptr);
}

void OnBusError(int nSignal, siginfo_t* pInfo, void* pContext)
{
    const std::uintptr_t nAddress = reinterpret_cast<std::uintptr_t>(pInfo->si_addr);
    const std::uintptr_t nPage = g_nPageSize;
    for (Watch& watch : g_aWatches) {
        const std::uintptr_t nBegin = watch.nBegin.load(std::memory_order_acquire);
        if (nBegin == 0 || nAddress < nBegin || nAddress >= watch.nEnd.load(std::memory_order_acquire))
            continue;
        const std::uintptr_t nPageStart = nAddress / nPage * nPage;
        void* p = mmap(reinterpret_cast<void*>(nPageStart), nPage, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED,
                       -1, 0);
        if (p == MAP_FAILED)
            break;
        const std::uint64_t nOffset = nPageStart - nBegin;
        std::uint64_t nFirst = watch.nFirstDamaged.load(std::memory_order_relaxed);
        while (nOffset < nFirst && !watch.nFirstDamaged.compare_exchange_weak(nFirst, nOffset)) {
        }
        return;
    }
    PassOn(nSignal, pInfo, pContext);
}

void Install()
{
    g_nPageSize = std::uintptr_t(sysconf(_SC_PAGESIZE));
    struct sigaction action {};
    action.sa_sigaction = OnBusError;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    sigaction(SIGBUS, &action, &g_previous);
}

} // namespace

ShrinkGuard::ShrinkGuard(const std::uint8_t* pBegin, std::uint64_t nSize)
{
    std::call_once(g_installed, Install);
    for (int i = 0; i < kSlots; ++i) {
        // A place is taken by setting its end; the handler matches on the beginning, which goes in
        // last, once the rest is ready.
        Watch& watch = g_aWatches[i];
        std::uintptr_t nFree = 0;
        if (!watch.nEnd.compare_exchange_strong(nFree, reinterpret_cast<std::uintptr_t>(pBegin) + nSize))
            continue;
        watch.nFirstDamaged.store(kNothingDamaged);
        watch.nBegin.store(reinterpret_cast<std::uintptr_t>(pBegin), std::memory_order_release);
        m_nSlot = i;
        return;
    }
}

ShrinkGuard::~ShrinkGuard()
{
    if (m_nSlot < 0)
        return;
    Watch& watch = g_aWatches[m_nSlot];
    // The beginning first: from then on the handler passes the place by, and it may be taken.
    watch.nBegin.store(0, std::memory_order_release);
    watch.nEnd.store(0, std::memory_order_release);
}

bool ShrinkGuard::Damaged(std::uint64_t nOffset, std::uint64_t nLength) const
{
    if (m_nSlot < 0)
        return false;
    const std::uint64_t nFirst = g_aWatches[m_nSlot].nFirstDamaged.load(std::memory_order_acquire);
    return nFirst != kNothingDamaged && nOffset + nLength > nFirst;
}

} // namespace avifile
