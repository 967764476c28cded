// Windows and message queues without a GUI toolkit. A window is a 32-bit id
// owned by the thread that made it, with a procedure and a title; each thread
// has a queue. Messages to a window of another process travel over that
// process's local socket, so SendMessage/PostMessage and WM_COPYDATA work
// between the suite's programs. Any thread may send or post; a window's
// procedure runs only on its owner thread, inside that thread's message calls.
#pragma once

#include "compat/win/WinMessages.h"
#include "verdigowin_export.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace compat {

using WindowProc = std::function<LRESULT(HWND, UINT, WPARAM, LPARAM)>;

// A window owned by the calling thread. className may be empty. A window
// without owner is top-level: FindWindow and the process's main window look
// only at those. Null when no id is left.
VERDIGOWIN_EXPORT HWND createWindow(
    std::u16string_view className, std::u16string_view title, WindowProc proc, HWND owner = nullptr);

VERDIGOWIN_EXPORT DWORD handleId(HWND window);
VERDIGOWIN_EXPORT HWND handleFromId(DWORD id);

VERDIGOWIN_EXPORT DWORD currentThreadId();
VERDIGOWIN_EXPORT DWORD currentProcessId();
// Milliseconds on CLOCK_MONOTONIC, wrapping at 2^32 (the MSG time stamp).
VERDIGOWIN_EXPORT DWORD tickCount();

// Message parameters are pointer-sized and pass pointers only inside one
// process. From another process a window takes WM_COPYDATA (its bytes are
// copied across), the system's messages that carry integers only, registered
// messages (0xC000-0xFFFF), and the program's own messages it has declared to
// carry integers only; every other send or post is refused unread.
VERDIGOWIN_EXPORT bool crossesProcesses(UINT message);
VERDIGOWIN_EXPORT void allowAcrossProcesses(UINT message);

// The first top-level window with a non-empty title that the process pid
// made (local or remote); null when it has none or cannot be asked.
VERDIGOWIN_EXPORT HWND findProcessMainWindow(pid_t pid);

// Seam for an outside event loop (Qt on GUI threads): the descriptor turns
// readable when the calling thread has something to dispatch; the callback
// runs (on any thread) whenever the thread may need waking: for a post
// while the descriptor is not yet signalled (a run of posts wakes once), and
// for every send or quit. The loop then
// drains with PeekMessage(PM_REMOVE) and DispatchMessage.
VERDIGOWIN_EXPORT int threadMessageFd();
VERDIGOWIN_EXPORT void setThreadWakeCallback(std::function<void()> callback);

// Inside a window procedure: the process that sent the message being served,
// as the kernel reported it for the socket it came over (so a peer cannot
// name another process); our own id for local sends, posts and direct calls.
VERDIGOWIN_EXPORT DWORD sendingProcessId();

// True when a thread of the calling process has posted or sent messages,
// due timers or a quit waiting for it.
VERDIGOWIN_EXPORT bool hasPendingInput();

// The message that asks a window, of this or another process of the user,
// to come to the front: the window side raises and activates it; windows
// without a GUI ignore it. Registered by name, so every process agrees.
VERDIGOWIN_EXPORT UINT raiseMessage();
// Posts raiseMessage() to window; false when it cannot be posted.
VERDIGOWIN_EXPORT BOOL raiseWindow(HWND window);

// Peers on the local sockets must run under our own user id.
VERDIGOWIN_EXPORT bool peerCredentialsAllowed(uid_t peerUid, uid_t ownUid);
// Reads SO_PEERCRED of a connected local socket and applies the rule above.
VERDIGOWIN_EXPORT bool isTrustedPeer(int socketFd);

// Frees the record an owned post carries.
using PostedDeleter = void (*)(void*);

// Posts a message whose lParam points to a record the message owns, to a
// window of this process (a pointer means nothing in another). Whoever takes
// the message from the queue owns the record from then on: the window's
// procedure through DispatchMessage, or a caller of PeekMessage(PM_REMOVE)
// that handles it itself. Otherwise the deleter frees it: when the post
// fails, when the window is destroyed or its thread ends with the message
// still queued, and when DispatchMessage finds the window gone.
VERDIGOWIN_EXPORT BOOL postOwnedMessage(HWND window, UINT message, WPARAM wParam, void* record, PostedDeleter deleter);

template<class T>
BOOL postOwned(HWND window, UINT message, WPARAM wParam, std::unique_ptr<T> record)
{
    return postOwnedMessage(window, message, wParam, record.release(), [](void* p) { delete static_cast<T*>(p); });
}

// The record of an owned post, inside the procedure that got it.
template<class T>
std::unique_ptr<T> adoptPosted(LPARAM lParam)
{
    return std::unique_ptr<T>(reinterpret_cast<T*>(lParam));
}

// Drops the messages of one number still queued for a window of this
// process, freeing the records of owned ones.
VERDIGOWIN_EXPORT void discardPostedMessages(HWND window, UINT message);

} // namespace compat

// The same id for the same name in every process: 0xC000 to 0xFFFF.
VERDIGOWIN_EXPORT UINT RegisterWindowMessage(const char16_t* name);
VERDIGOWIN_EXPORT BOOL DestroyWindow(HWND window);
VERDIGOWIN_EXPORT BOOL IsWindow(HWND window);
// Top-level windows of this process first, then of the user's other programs.
// Null arguments match anything.
VERDIGOWIN_EXPORT HWND FindWindow(const char16_t* className, const char16_t* title);
VERDIGOWIN_EXPORT int GetWindowText(HWND window, char16_t* buffer, int size);
VERDIGOWIN_EXPORT BOOL SetWindowText(HWND window, const char16_t* text);
// Owner thread id, and the owner process id through pid when given; 0 for no window.
VERDIGOWIN_EXPORT DWORD GetWindowThreadProcessId(HWND window, DWORD* pid);

// Blocks until the owner thread's procedure answers; meanwhile the calling
// thread serves messages sent to it, so A->B->A completes. 0 when the window
// is gone or its process vanished.
VERDIGOWIN_EXPORT LRESULT SendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// As SendMessage with a limit in milliseconds; 0 on time-out or failure,
// nonzero with *result set otherwise.
VERDIGOWIN_EXPORT LRESULT SendMessageTimeout(
    HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT flags, UINT timeoutMs, DWORD_PTR* result);
// WM_COPYDATA cannot be posted (its data would be gone), as on Win32.
VERDIGOWIN_EXPORT BOOL PostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
VERDIGOWIN_EXPORT BOOL PostThreadMessage(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam);
VERDIGOWIN_EXPORT BOOL GetMessage(MSG* msg, HWND window, UINT filterMin, UINT filterMax);
VERDIGOWIN_EXPORT BOOL PeekMessage(MSG* msg, HWND window, UINT filterMin, UINT filterMax, UINT removeFlags);
VERDIGOWIN_EXPORT LRESULT DispatchMessage(const MSG* msg);
VERDIGOWIN_EXPORT BOOL TranslateMessage(const MSG* msg);
VERDIGOWIN_EXPORT void PostQuitMessage(int exitCode);
VERDIGOWIN_EXPORT LRESULT DefWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// True while the calling thread runs a procedure for a message another thread sent.
VERDIGOWIN_EXPORT BOOL InSendMessage();
// Timers of the calling thread; a window's timer needs the window to be ours.
VERDIGOWIN_EXPORT UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT elapseMs, TIMERPROC proc);
VERDIGOWIN_EXPORT BOOL KillTimer(HWND window, UINT_PTR id);
// The window timers of the calling thread: window and id of each.
VERDIGOWIN_EXPORT std::vector<std::pair<HWND, UINT_PTR>> WindowTimers();
