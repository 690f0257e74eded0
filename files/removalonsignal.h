// Removing a save's temporary file when a signal ends the process.
//
// Every signal whose default action ends the process (Ctrl+C, Ctrl+\\, SIGTERM, SIGHUP, SIGPIPE,
// SIGUSR1, a CPU time limit, the real-time signals, a crash) still ends it as it always does,
// core dump included, but a temporary file that a save has under way is removed first, so an
// interrupted save leaves the target as it was and nothing beside it. The handler does only what
// is safe in a signal handler: it unlinks the names kept in a fixed table and then dies of the
// same signal with its default action, so the exit status is the signal's. No event loop is
// involved: a save keeps the program's thread busy, so a signal handed on to it would be seen
// only once the save is over.
//
// The handlers are in place only while a temporary file exists; a signal the process ignores
// (nohup, a background job) stays ignored, and a handler the process had is called after the
// removal instead of the default action.
#pragma once

#include <signal.h>

namespace avifile {

// One temporary file, from just before it is created until it is renamed or removed.
class RemovalOnSignal {
public:
    RemovalOnSignal() = default;
    ~RemovalOnSignal() { Release(); }
    RemovalOnSignal(const RemovalOnSignal&) = delete;
    RemovalOnSignal& operator=(const RemovalOnSignal&) = delete;

    // Takes a place in the table for a file in the folder dirFd and puts the handlers in place;
    // false when every place is taken (the file is then not removed on a signal).
    bool Claim(int dirFd);
    // The name the file is about to be created under; the file must not exist yet.
    void SetName(const char* pszName);
    // The file now exists: a signal removes it from here on.
    void Arm();
    // The file is gone (renamed, removed, or never created): the place is free again.
    void Release();

private:
    int m_nSlot = -1;
};

// Holds back those signals on the calling thread while it lives, so that a file is never
// created by this thread without its name being armed for removal.
class InterruptionsHeld {
public:
    InterruptionsHeld();
    ~InterruptionsHeld();
    InterruptionsHeld(const InterruptionsHeld&) = delete;
    InterruptionsHeld& operator=(const InterruptionsHeld&) = delete;

private:
    bool m_bHeld = false;
    sigset_t m_oldMask;
};

} // namespace avifile
