// Small thread and call helpers: a function on a short-lived thread, the
// next lower thread priority, a call with an argument list built at run time,
// and byte blocks handed to another window (of any of the user's programs)
// by WM_COPYDATA. Any thread.
#pragma once

#include "basaltu_export.h"
#include "compat/win/WinMessages.h"

#include <memory>

class CxPtrList;
namespace compat {
class Thread;
}

using CX_THREAD_FUNCTION = void (*)(LONG argument);

// The Win32 priority one step below: 15+ -> 2, 2..14 -> 1, 1 -> 0, 0 -> -1,
// -1 -> -2, -2..-15 -> -15, lower stays.
BASALTU_EXPORT int GetLowerPriority(int priority);
// The same for the calling thread.
BASALTU_EXPORT int GetLowerPriority();

// Runs function(argument) after delay ms on a thread one priority lower.
// wait 0: returns 0 at once; the thread is handed out through *thread when
// given (destroying it waits for the function), else it runs on by itself.
// Otherwise waits (pumping messages) and returns the wait result; a function
// still running at the time-out is left to finish, never killed.
// WAIT_FAILED when no thread could be started.
BASALTU_EXPORT DWORD ThreadFunCall(CX_THREAD_FUNCTION function, LONG argument, DWORD delay, DWORD wait,
    std::unique_ptr<compat::Thread>* thread = nullptr);

// Calls function with the list's elements as 32-bit arguments, the tail
// element first. 0 for a null function or more than 10 arguments.
BASALTU_EXPORT DWORD CallDLLFunction(void* function, CxPtrList* arguments);
// The same for an export of a library of the program folder, by file name
// only (no folders). 0 when it cannot be loaded or found.
BASALTU_EXPORT DWORD CallDLLFunction(const char16_t* library, const char* name, CxPtrList* arguments);

// WM_COPYDATA (wParam the sender, dwData the tag) to target; its answer, 0 on failure.
BASALTU_EXPORT LRESULT SendDataMessage(HWND sender, HWND target, DWORD tag, const void* data, DWORD size);
// The same from a thread of its own with a copy of the data; 1 when started.
BASALTU_EXPORT int PostDataMessage(HWND sender, HWND target, DWORD tag, const void* data, DWORD size);
