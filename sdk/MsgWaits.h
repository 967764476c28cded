// Waits that keep a user-interface thread's windows alive: they pump the
// calling thread's messages in 30 ms slices while they wait. Handles are
// compat waitable objects (threads, processes, events). Calling thread only.
#pragma once

#include "basaltu_export.h"
#include "compat/win/WinMessages.h"

namespace compat {
class Waitable;
}

// count times: dispatch one pending message (if any) and yield. The window
// and cursor of the original are accepted; there is no cursor to change here.
BASALTU_EXPORT void ReleaseCPUTime(int count, HWND window = nullptr, const void* cursor = nullptr);
// 1 when input arrived before ms ran out; nothing is taken from the queue.
BASALTU_EXPORT int MsgSleep(DWORD ms);
// Sleeps in 100 ms steps (ms / 100 of them); 1 when a key press waits on the
// console (a terminal on standard input). Below 100 ms: 0 at once.
BASALTU_EXPORT int KeySleep(DWORD ms);
// ms / 10 slices of up to 30 ms (INFINITE: no limit; 0: one slice). Input is
// pumped (50 messages) and the wait goes on. Returns WAIT_OBJECT_0,
// WAIT_FAILED, or when the slices are used up WAIT_TIMEOUT or 1 (the last
// slice pumped input). A null handle: input ends the wait with 0.
BASALTU_EXPORT DWORD ProcMsgWaitForSingleObject(compat::Waitable* handle, DWORD ms);
// As above with ms / 50 slices; a handle result ends the wait; with no
// handles input ends it with 0.
BASALTU_EXPORT DWORD ProcMsgWaitForMultipleObjects(DWORD count, compat::Waitable* const* handles, int all, DWORD ms);
