#include "compat/win/ChangeCounter.h"

#include "compat/win/WaitResult.h"

#include <atomic>
#include <cerrno>
#include <ctime>
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace compat {

namespace {

// Word 0 is the counter (the futex word), word 1 the number of sleepers.
std::atomic_ref<std::uint32_t> counter(std::uint32_t* words)
{
    return std::atomic_ref<std::uint32_t>(words[0]);
}

std::atomic_ref<std::uint32_t> sleeping(std::uint32_t* words)
{
    return std::atomic_ref<std::uint32_t>(words[1]);
}

} // namespace

std::uint32_t ChangeCounter::value() const
{
    return m_words ? counter(m_words).load() : 0;
}

std::uint32_t ChangeCounter::sleepers() const
{
    return m_words ? sleeping(m_words).load() : 0;
}

void ChangeCounter::bump()
{
    if (!m_words)
        return;
    counter(m_words).fetch_add(1);
    // Pairs with the sleeper's count before its futex wait: either it sees the
    // new value there, or we see it here and wake it.
    if (sleeping(m_words).load() != 0)
        syscall(SYS_futex, m_words, FUTEX_WAKE, 0x7FFFFFFF, nullptr, nullptr, 0);
}

void ChangeCounter::waitForChange(std::uint32_t seen, int timeoutMs)
{
    if (!m_words || timeoutMs == 0)
        return;
    sleeping(m_words).fetch_add(1);
    timespec limit{};
    if (timeoutMs > 0) {
        limit.tv_sec = timeoutMs / 1000;
        limit.tv_nsec = static_cast<long>(timeoutMs % 1000) * 1000000L;
    }
    // Not the private form: the word may be shared with other processes.
    while (counter(m_words).load() == seen) {
        const long rc
            = syscall(SYS_futex, m_words, FUTEX_WAIT, seen, timeoutMs == kInfinite ? nullptr : &limit, nullptr, 0);
        if (rc != 0 && errno != EINTR)
            break; // woken for a changed value, or out of time
        if (rc == 0)
            break;
    }
    sleeping(m_words).fetch_sub(1);
}

} // namespace compat
