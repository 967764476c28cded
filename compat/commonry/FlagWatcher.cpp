#include "compat/commonry/FlagWatcher.h"

#include "compat/commonry/CommonryState.h"
#include "compat/win/NamedObjects.h"
#include "compat/win/WaitResult.h"

#include <system_error>

namespace commonry {

FlagWatcher::FlagWatcher(std::function<void()> changed)
    : m_changed(std::move(changed))
    , m_changes(state().flagChanges())
{
    // Read here, not on the thread: a change after the constructor returns
    // is called back even when the thread starts late.
    const std::uint32_t seen = m_changes.value();
    try {
        m_thread = std::thread([this, seen] { watch(seen); });
    } catch (const std::system_error&) { }
}

FlagWatcher::~FlagWatcher()
{
    if (!m_thread.joinable())
        return;
    m_ending = true;
    // A bump, not a bare wake: a watcher between its look at m_ending and its
    // sleep finds the counter moved and does not sleep. Watchers of other
    // processes wake once for it and find their flags as they were.
    m_changes.bump();
    m_thread.join();
}

void FlagWatcher::watch(std::uint32_t seen)
{
    m_threadId = compat::systemThreadId();
    while (!m_ending.load()) {
        m_changes.waitForChange(seen, compat::kInfinite);
        const std::uint32_t now = m_changes.value();
        // A sleep can end without a change (a signal, a spurious wake).
        if (now == seen || m_ending.load())
            continue;
        seen = now;
        m_changed();
    }
}

} // namespace commonry
