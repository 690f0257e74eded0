// Starting the threads of the AVI file services.
//
// Every helper thread (the direct writes' thread, an encoder's thread, the read-ahead's workers)
// is started here, so that each place that starts one can be shown to go on without it: a
// process limit (RLIMIT_NPROC, a cgroup's pids.max) or an address-space cap refuses a thread at
// any moment, and the work then runs on the caller's thread. Tests make the refusal happen where
// they want it.
#pragma once

#include <cstdint>
#include <system_error>
#include <thread>
#include <utility>

namespace avifile {

// Throws std::system_error (resource_unavailable_try_again), as std::thread does when the system
// refuses a thread, when a test has asked for thread starts to be refused.
void CheckThreadStart();

// A thread running fn; throws std::system_error when none can be started.
template <class Fn>
std::thread StartThread(Fn&& fn)
{
    CheckThreadStart();
    return std::thread(std::forward<Fn>(fn));
}

// Under an address-space limit (ulimit -v, prlimit --as) what every thread reserves counts
// against it, used or not: its stack (8 MiB by default) and a heap arena of its own that the C
// library reserves for it (64 MiB), so that a few dozen threads of a codec take a gigabyte and
// more. Under such a limit this makes the threads started from now on, the codecs' own too,
// share the main thread's heap and start with a smaller stack, still deeper than any of them
// uses; without one it changes nothing. Called once, at the start, before any thread.
void FitThreadReservesToTheAddressLimit();
// What one more thread reserves of the address space, as things stand.
std::uint64_t ThreadReserve();

// For tests: the next nAllowed thread starts succeed and every one after them is refused, as a
// process limit would refuse it; a negative nAllowed refuses none (the default).
void RefuseThreadStartsAfter(int nAllowed);
// The thread starts refused since refusals were last asked for.
int RefusedThreadStarts();

} // namespace avifile
