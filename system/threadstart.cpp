#include "system/threadstart.h"

#include <atomic>
#include <cerrno>

namespace avifile {
namespace {
// Thread starts still allowed; negative: no limit.
std::atomic<int> g_nStartsAllowed{-1};
std::atomic<int> g_nRefused{0};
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

} // namespace avifile
