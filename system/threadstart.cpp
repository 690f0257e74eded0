#include "system/threadstart.h"

#include <malloc.h>
#include <pthread.h>
#include <sys/resource.h>

#include <atomic>
#include <cerrno>

namespace avifile {
namespace {
// Thread starts still allowed; negative: no limit.
std::atomic<int> g_nStartsAllowed{-1};
std::atomic<int> g_nRefused{0};

// A thread's reserves by default, and under an address-space limit.
constexpr std::uint64_t kDefaultStack = std::uint64_t(8) << 20;
constexpr std::uint64_t kArena = std::uint64_t(64) << 20;
constexpr std::size_t kLimitedStack = std::size_t(2) << 20;
// Heap arenas under a limit: the one of the main thread alone, each other reserving 64 MiB. The
// threads allocate seldom (pictures and samples come from pools), so sharing it costs little.
constexpr int kLimitedArenas = 1;
std::atomic<bool> g_bLimited{false};
} // namespace

void CheckThreadStart()
{
    int nAllowed = g_nStartsAllowed.load(std::memory_order_relaxed);
    while (nAllowed >= 0) {
        if (nAllowed == 0) {
            g_nRefused.fetch_add(1, std::memory_order_relaxed);
            throw std::system_error(EAGAIN, std::generic_category(), "a thread cannot be started");
        }
        if (g_nStartsAllowed.compare_exchange_weak(nAllowed, nAllowed - 1, std::memory_order_relaxed))
            return;
    }
}

void RefuseThreadStartsAfter(int nAllowed)
{
    if (nAllowed >= 0)
        g_nRefused.store(0);
    g_nStartsAllowed.store(nAllowed < 0 ? -1 : nAllowed);
}

int RefusedThreadStarts() { return g_nRefused.load(); }

void FitThreadReservesToTheAddressLimit()
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return;
    (void)::mallopt(M_ARENA_MAX, kLimitedArenas);
    pthread_attr_t attr;
    if (::pthread_attr_init(&attr) != 0)
        return;
    if (::pthread_attr_setstacksize(&attr, kLimitedStack) == 0 && ::pthread_setattr_default_np(&attr) == 0)
        g_bLimited.store(true);
    ::pthread_attr_destroy(&attr);
}

std::uint64_t ThreadReserve() { return g_bLimited.load() ? kLimitedStack : kDefaultStack + kArena; }

} // namespace avifile
