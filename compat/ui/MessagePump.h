// Joins the calling thread's compat/win message queue to Qt's event loop:
// when the queue's descriptor turns readable, posted and sent messages and
// due timers are dispatched from inside Qt's loop (and inside any nested
// loop: modal dialogs, menus). WM_QUIT ends the thread's Qt loop with its
// code; taken while no loop runs, it ends the next loop that blocks. One
// pump per thread, made on first use; GUI threads only.
#pragma once

#include "compat/win/Messages.h"
#include "verdigoui_export.h"

#include <functional>
#include <memory>

namespace compat::ui {

class VERDIGOUI_EXPORT MessagePump
{
public:
    // Idempotent; needs a QCoreApplication.
    static MessagePump& joinCurrentThread();
    ~MessagePump();
    MessagePump(const MessagePump&) = delete;
    MessagePump& operator=(const MessagePump&) = delete;

    // Thread messages (no window) and every message before it is
    // dispatched; true means "handled, do not dispatch".
    void setPreTranslate(std::function<bool(MSG&)> hook) { m_preTranslate = std::move(hook); }
    // Dispatches what is waiting now; returns the count.
    int pump();
    // Forgets a quit not yet acted on, queued or held (its application is
    // gone).
    void dropQuit();

private:
    MessagePump();
    struct Impl;
    std::unique_ptr<Impl> m_impl;
    std::function<bool(MSG&)> m_preTranslate;
};

} // namespace compat::ui
