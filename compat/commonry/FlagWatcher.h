// A thread that sleeps on the shared state's watched flags (the terminate and
// restart flags, see SharedState::flagChanges) and calls back after each
// change, whichever process wrote it: how a thread that waits on something
// else (a queue) learns of them at once without polling them.
#pragma once

#include "commonry_export.h"
#include "compat/win/ChangeCounter.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>

namespace commonry {

class COMMONRY_EXPORT FlagWatcher
{
public:
    // Watches the current block for changes after this constructor; changed
    // runs on the watcher's thread, after the change is visible, and must
    // return quickly.
    explicit FlagWatcher(std::function<void()> changed);
    // Ends and joins the thread: changed is not running and is not called again.
    ~FlagWatcher();
    FlagWatcher(const FlagWatcher&) = delete;
    FlagWatcher& operator=(const FlagWatcher&) = delete;

    // False when the thread could not be started: the caller must poll.
    bool running() const { return m_thread.joinable(); }
    // The thread's kernel id once it runs (0 before): for tests and diagnostics.
    std::uint32_t threadId() const { return m_threadId.load(); }

private:
    void watch(std::uint32_t seen);

    std::function<void()> m_changed;
    compat::ChangeCounter m_changes;
    std::atomic<bool> m_ending{false};
    std::atomic<std::uint32_t> m_threadId{0};
    std::thread m_thread;
};

} // namespace commonry
