// A system call that a signal may interrupt before it has done anything (read, write, pread,
// waitpid, poll, ...) is made again until it is not: a handler that returns does not end the
// call's work.
#pragma once

#include <cerrno>
#include <utility>

namespace avifile {

// Calls call() until it does not fail with EINTR; returns its last result (errno as it left it).
template <class Call>
auto RetryInterrupted(Call&& call) -> decltype(call())
{
    for (;;) {
        auto result = call();
        if (!(result == -1 && errno == EINTR))
            return result;
    }
}

} // namespace avifile
