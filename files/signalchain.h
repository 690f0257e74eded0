// Passing a signal on to the handler that was installed before ours.
#pragma once

#include <signal.h>

namespace avifile {

// Calls the handler `previous` names, if it names one; false when it is the default action or
// ignores the signal, which the caller then carries out in its own way. Async-signal-safe.
inline bool CallPreviousHandler(const struct sigaction& previous, int nSignal, siginfo_t* pInfo, void* pContext)
{
    if (previous.sa_flags & SA_SIGINFO) {
        if (!previous.sa_sigaction)
            return false;
        previous.sa_sigaction(nSignal, pInfo, pContext);
        return true;
    }
    if (previous.sa_handler == SIG_DFL || previous.sa_handler == SIG_IGN)
        return false;
    previous.sa_handler(nSignal);
    return true;
}

} // namespace avifile
