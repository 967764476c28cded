/*
 * Builds Win32-style waits on poll(2). The three public waits share one loop, waitImpl, and differ
 * in how they treat the calling thread's message queue. Each round tries the objects, looks at the
 * queue, then sleeps in poll; a readable descriptor is only a hint to look again, and acquire or
 * isSignalled decides. Event keeps a flag and an eventfd in step under its mutex, and Thread
 * reports its end through a shared Event.
 */
#include "compat/win/Waitable.h"

#include "compat/win/WindowInternal.h"

#include <algorithm>
#include <cerrno>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace compat {

namespace {

using Clock = std::chrono::steady_clock;

thread_local int t_priority = 0;

// How a wait treats the caller's queue: leave it alone, return when it has input, or serve sent
// messages and go on waiting.
enum class Input { Ignore, Report, ServeSends };

DWORD waitImpl(std::span<Waitable* const> objects, bool all, DWORD timeoutMs, Input mode)
{
    const bool input = mode != Input::Ignore;
    if (std::any_of(objects.begin(), objects.end(), [](Waitable* w) { return w == nullptr; }))
        return WAIT_FAILED;
    std::shared_ptr<detail::ThreadQueue> queue = input ? detail::currentQueue() : nullptr;
    const bool limited = timeoutMs != INFINITE;
    // Fixed once, so rounds caused by early wake-ups or EINTR do not lengthen the wait.
    const auto deadline = Clock::now() + std::chrono::milliseconds(limited ? timeoutMs : 0);
    std::vector<pollfd> fds;
    // Leaving with posted input still queued: make the descriptor readable
    // again, since the waits below may have cleared it.
    auto done = [&](DWORD result) {
        if (mode == Input::ServeSends && queue->hasInput())
            queue->wake();
        return result;
    };
    for (;;) {
        if (all && !objects.empty()) {
            if (std::all_of(objects.begin(), objects.end(), [](Waitable* w) { return w->isSignalled(); })) {
                for (auto* w : objects)
                    w->acquire();
                return done(WAIT_OBJECT_0);
            }
        } else {
            // The lowest signalled index wins, and only that object's signal is taken.
            for (std::size_t i = 0; i < objects.size(); ++i) {
                if (objects[i]->acquire())
                    return done(WAIT_OBJECT_0 + static_cast<DWORD>(i));
            }
        }
        if (mode == Input::ServeSends)
            queue->serveSent();
        // The objects were tried first, so when an object and input are both ready the object is
        // reported.
        if (mode == Input::Report && queue->hasInput()) {
            // The caller will pump; keep the descriptor readable for outside loops too.
            queue->wake();
            return WAIT_OBJECT_0 + static_cast<DWORD>(objects.size());
        }
        const int left = detail::toPollTimeout(deadline, limited);
        fds.clear();
        for (auto* w : objects)
            fds.push_back({w->waitFd(), POLLIN, 0});
        // Must stay the last entry: the code below finds the queue's descriptor with fds.back().
        if (queue)
            fds.push_back({queue->fd(), POLLIN, 0});
        const int ready = ::poll(fds.data(), fds.size(), left);
        if (ready < 0 && errno != EINTR)
            return done(WAIT_FAILED);
        // Cleared before the next look at the queue; the other order could wipe out the wake-up
        // for input that arrived in between.
        if (queue && ready > 0 && (fds.back().revents & POLLIN))
            queue->drain();
        // With a time-out of 0 the objects are tried, poll returns at once, and this block ends
        // the wait in the first round.
        if (ready >= 0 && limited && detail::toPollTimeout(deadline, true) == 0) {
            // One last look, so a signal that came with the deadline is not lost.
            for (std::size_t i = 0; !all && i < objects.size(); ++i) {
                if (objects[i]->acquire())
                    return done(WAIT_OBJECT_0 + static_cast<DWORD>(i));
            }
            if (all && std::all_of(objects.begin(), objects.end(), [](Waitable* w) { return w->isSignalled(); })) {
                for (auto* w : objects)
                    w->acquire();
                return done(WAIT_OBJECT_0);
            }
            if (mode == Input::Report && queue->hasInput()) {
                queue->wake();
                return WAIT_OBJECT_0 + static_cast<DWORD>(objects.size());
            }
            if (queue && queue->hasInput())
                queue->wake();
            return WAIT_TIMEOUT;
        }
        if (all && ready > 0 && !(queue && (fds.back().revents & POLLIN))) {
            // Some but not all objects are signalled and their descriptors stay
            // readable: sleep a little instead of spinning on them.
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
}

} // namespace

Waitable::~Waitable() = default;

Event::Event(bool manualReset, bool initiallySet)
    : m_manual(manualReset)
    , m_fd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
    if (initiallySet)
        set();
}

Event::~Event() = default;

void Event::set()
{
    std::lock_guard lock(m_mutex);
    // A repeated set writes nothing, so the eventfd counter stays at 0 or 1 and a single read
    // clears it.
    if (m_signalled)
        return;
    m_signalled = true;
    const std::uint64_t one = 1;
    [[maybe_unused]] auto n = ::write(m_fd.get(), &one, sizeof one);
}

void Event::reset()
{
    std::lock_guard lock(m_mutex);
    if (!m_signalled)
        return;
    m_signalled = false;
    std::uint64_t value;
    [[maybe_unused]] auto n = ::read(m_fd.get(), &value, sizeof value);
}

bool Event::isSignalled()
{
    std::lock_guard lock(m_mutex);
    return m_signalled;
}

bool Event::acquire()
{
    std::lock_guard lock(m_mutex);
    if (!m_signalled)
        return false;
    // The test and the reset happen under one lock, so one set releases one waiter; others that
    // poll woke find the flag down and wait on. A manual-reset event skips this and stays set.
    if (!m_manual) {
        m_signalled = false;
        std::uint64_t value;
        [[maybe_unused]] auto n = ::read(m_fd.get(), &value, sizeof value);
    }
    return true;
}

struct Thread::Impl
{
    std::thread thread;
};

// Returns only once the new thread has stored its id, so threadId() is valid straight away. The
// wait is also needed because ready and id are locals that the new thread uses by reference.
Thread::Thread(std::function<void()> body)
    : m_impl(std::make_unique<Impl>())
{
    Event ready(true, false);
    DWORD id = 0;
    try {
        // done is a shared copy, so the event outlives this object when the thread was detached.
        m_impl->thread = std::thread([done = m_done, &ready, &id, body = std::move(body)] {
            id = currentThreadId();
            ready.set();
            if (body)
                body();
            done->set();
        });
    } catch (const std::system_error&) {
        // started() stays false and nothing will ever signal m_done, so callers must check
        // started() before an unlimited wait.
        return;
    }
    Waitable* objects[] = {&ready};
    waitForObjects(objects, false, INFINITE);
    m_threadId = id;
    m_started = true;
}

Thread::~Thread()
{
    join();
}

void Thread::join()
{
    // Does nothing after a detach or a failed start, nor when the body itself calls it, since a
    // thread cannot wait for its own end.
    if (m_impl->thread.joinable() && m_impl->thread.get_id() != std::this_thread::get_id())
        m_impl->thread.join();
}

void Thread::detach()
{
    if (m_impl->thread.joinable())
        m_impl->thread.detach();
}

DWORD waitForObjects(std::span<Waitable* const> objects, bool all, DWORD timeoutMs)
{
    return waitImpl(objects, all, timeoutMs, Input::Ignore);
}

DWORD msgWaitForObjects(std::span<Waitable* const> objects, bool all, DWORD timeoutMs)
{
    return waitImpl(objects, all, timeoutMs, Input::Report);
}

DWORD waitForObjectsServingSends(std::span<Waitable* const> objects, bool all, DWORD timeoutMs)
{
    return waitImpl(objects, all, timeoutMs, Input::ServeSends);
}

void setCurrentThreadPriority(int priority)
{
    // Remembered as given, whatever nice value results: -2 gives nice 2, -15 gives 15, and 0 or
    // above gives 0.
    t_priority = priority;
    // Linux applies nice per thread; 0..19 need no privilege to lower.
    const int nice = priority >= 0 ? 0 : std::min(19, -priority);
    setpriority(PRIO_PROCESS, static_cast<id_t>(currentThreadId()), nice);
}

int currentThreadPriority()
{
    return t_priority;
}

} // namespace compat
