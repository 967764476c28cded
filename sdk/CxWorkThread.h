// Runs numbered commands in order, either on a worker thread of its own
// (thread mode, with an optional event thread and a periodic timer) or on the
// message loop of the thread that opened it (window mode). PostCommand, the
// open calls and Close may be called from any thread. Command handlers run on
// the worker (or the opening thread), event handlers on the event thread,
// timer handlers on a timer thread: handlers guard what they share. Threads
// are stopped by the close command, never killed: Close waits for them.
#pragma once

#include "basaltu_export.h"
#include "compat/win/WinMessages.h"

#include <memory>
#include <mutex>

class CxMsgQueue;
namespace compat {
class Event;
class Thread;
} // namespace compat

// One command; PostCommand makes it, the handling side releases it.
struct _CX_THREAD_COMMAND_
{
    DWORD nCommand; // 1 open, 2 close, else a user command
    void* pData; // the caller's; never released here
    DWORD nInterval; // timer period in ms for user commands; 0 stops the timer
};

// One event of the event thread.
struct _CX_THREAD_EVENT_
{
    DWORD nCommand;
    void* pData;
    int nPhase; // 1 before a user command is handled, 0 after (open/close: 0)
    SYSTEMTIME time;
};

inline constexpr DWORD CX_THREAD_OPEN = 1;
inline constexpr DWORD CX_THREAD_CLOSE = 2;
// The window message that carries a command in window mode.
inline constexpr UINT CX_WORKTHREAD_MESSAGE = 0x8069;

using CX_THREAD_COMMAND_PROC = void (*)(void* user, _CX_THREAD_COMMAND_* command);
using CX_THREAD_EVENT_PROC = void (*)(void* user, _CX_THREAD_EVENT_* event);
using CX_THREAD_TIMER_PROC = void (*)(void* user);

class BASALTU_EXPORT CxWorkThread
{
public:
    CxWorkThread();
    CxWorkThread(
        void* user, CX_THREAD_COMMAND_PROC onCommand, CX_THREAD_EVENT_PROC onEvent, CX_THREAD_TIMER_PROC onTimer);
    virtual ~CxWorkThread();
    CxWorkThread(const CxWorkThread&) = delete;
    CxWorkThread& operator=(const CxWorkThread&) = delete;

    // queue may be null; given or made, the object owns it and deletes it at
    // Close. 1 when the worker runs.
    virtual int OpenThread(CxMsgQueue* queue = nullptr, int eventThread = 0, int priority = 0);
    // Commands then run on the calling thread's message loop. 1 when the
    // hidden window was made, 0 when the object is already open.
    int OpenWindow(int eventThread = 0);
    // Ends either mode after the commands already posted; the object can be
    // opened again. In window mode a call from another thread waits until
    // the opening thread handles it.
    virtual void Close();
    void PostCommand(DWORD command, void* data, DWORD interval);
    // Holds the worker before its next command; calls do not nest.
    void SuspendThread();
    void ResumeThread();

    HWND GetWindow() const;

protected:
    virtual void _PostEvent(DWORD command, void* data, int phase);
    virtual void OnProcess(_CX_THREAD_COMMAND_* command);
    virtual void OnEvent(_CX_THREAD_EVENT_* event);
    virtual void OnTimeInterval();

private:
    void workerMain();
    void eventMain();
    void dispatch(_CX_THREAD_COMMAND_* command);
    void startTimer(DWORD period);
    void stopTimer();
    LRESULT windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void windowCommand(HWND window, std::unique_ptr<_CX_THREAD_COMMAND_> command);

    mutable std::mutex m_lock;
    std::unique_ptr<compat::Thread> m_worker;
    int m_priority = 0;
    int m_eventThreadSwitch = 0;
    bool m_suspended = false;
    bool m_closing = false;
    std::unique_ptr<compat::Event> m_resume;
    CxMsgQueue* m_commands = nullptr;
    CxMsgQueue* m_events = nullptr;
    std::unique_ptr<compat::Thread> m_eventThread;
    void* m_user = nullptr;
    CX_THREAD_COMMAND_PROC m_onCommand = nullptr;
    CX_THREAD_EVENT_PROC m_onEvent = nullptr;
    CX_THREAD_TIMER_PROC m_onTimer = nullptr;
    HWND m_window = nullptr;
    // Worker thread only.
    std::unique_ptr<compat::Thread> m_timer;
    std::shared_ptr<compat::Event> m_timerStop;
    DWORD m_timerPeriod = 0;
};

// Runs the calling thread's message loop until WM_QUIT, then pumps what is left.
BASALTU_EXPORT void WAIT_MSG_DISPATCH();
// Closes every window-mode worker of the thread and posts it WM_QUIT; 0 (and
// nothing posted) when the thread hosts none.
BASALTU_EXPORT int STOP_MSG_DISPATCH(DWORD threadId);
