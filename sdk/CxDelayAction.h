// Acts only on the last of a burst of requests: each request restarts the
// delay, a superseded one is discarded, and when the delay passes the pending
// value is acted on and then discarded. Callbacks (or posts to a window) run
// on the object's action thread. RegisterAction may be called from any thread.
#pragma once

#include "basaltu_export.h"
#include "compat/win/WinMessages.h"

#include <memory>

class CxMsgQueue;
namespace compat {
class Thread;
}

struct _THREAD_ACTION_DATA
{
    int nKind; // 1 action, 0 quit
    LONG nValue;
};

using CX_DELAY_ACTION_PROC = void (*)(void* user, LONG value);

class BASALTU_EXPORT CxDelayAction
{
public:
    // delay in ms; below 50 acts as 50.
    CxDelayAction(void* user, CX_DELAY_ACTION_PROC onAction, CX_DELAY_ACTION_PROC onDiscard, DWORD delay);
    // Posts (message, actionParam, value) and (message, discardParam, value) to window.
    CxDelayAction(HWND window, UINT message, WPARAM actionParam, WPARAM discardParam, DWORD delay);
    // Discards a pending value without acting on it and waits for the thread.
    virtual ~CxDelayAction();
    CxDelayAction(const CxDelayAction&) = delete;
    CxDelayAction& operator=(const CxDelayAction&) = delete;

    // 1 when the request was queued (the thread runs).
    int RegisterAction(LONG value);

private:
    void start();
    void run();
    void act(LONG value);
    void discard(_THREAD_ACTION_DATA* request);

    std::unique_ptr<compat::Thread> m_thread;
    std::unique_ptr<CxMsgQueue> m_queue;
    void* m_user = nullptr;
    CX_DELAY_ACTION_PROC m_onAction = nullptr;
    CX_DELAY_ACTION_PROC m_onDiscard = nullptr;
    HWND m_window = nullptr;
    UINT m_message = 0;
    WPARAM m_actionParam = 0;
    WPARAM m_discardParam = 0;
    DWORD m_delay = 50;
    int m_running = 0;
};
