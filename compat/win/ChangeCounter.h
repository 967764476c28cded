// A counter that threads of any process can sleep on until it changes (a
// futex word), with a count of the sleepers so that a change wakes nobody
// when nobody sleeps. It lives in memory the caller provides, two 32-bit words
// that start at zero (a shared block, for waiters in other processes). The
// memory must outlive the counter; any thread may call it.
#pragma once

#include "verdigowin_export.h"

#include <cstddef>
#include <cstdint>

namespace compat {

class VERDIGOWIN_EXPORT ChangeCounter
{
public:
    static constexpr std::size_t kBytes = 8;

    ChangeCounter() = default;
    explicit ChangeCounter(void* words)
        : m_words(static_cast<std::uint32_t*>(words))
    { }

    bool isValid() const { return m_words != nullptr; }
    std::uint32_t value() const;
    std::uint32_t sleepers() const;
    // Moves the counter on and wakes every sleeper.
    void bump();
    // Sleeps until the counter is no longer seen, at most timeoutMs
    // (kInfinite: no limit). Returns at once when it has changed already.
    void waitForChange(std::uint32_t seen, int timeoutMs);

private:
    std::uint32_t* m_words = nullptr;
};

} // namespace compat
