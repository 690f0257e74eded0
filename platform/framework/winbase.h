// The kernel services the program calls.
#pragma once

#include "platform/win32/windef.h"

// Gives up the processor for at least dwMilliseconds; 0 yields the rest of the time slice.
void Sleep(DWORD dwMilliseconds);
// Milliseconds since the program started.
DWORD GetTickCount();
