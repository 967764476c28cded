// Objects a thread can wait on (events, threads, processes) and the waits of
// the message layer: WaitForMultipleObjects and MsgWaitForMultipleObjects
// shapes over poll(2). Objects may be waited on from any thread.
#pragma once

#include "compat/win/UniqueFd.h"

#include "compat/win/WinMessages.h"
#include "verdigowin_export.h"

#include <functional>
#include <memory>
#include <mutex>
#include <span>

namespace compat {

class VERDIGOWIN_EXPORT Waitable
{
public:
    virtual ~Waitable();
    // Turns readable when the object may have become signalled.
    virtual int waitFd() const = 0;
    virtual bool isSignalled() = 0;
    // Takes the signal (an auto-reset event resets); true when it was signalled.
    virtual bool acquire() = 0;
};

class VERDIGOWIN_EXPORT Event : public Waitable
{
public:
    Event(bool manualReset, bool initiallySet);
    ~Event() override;
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    void set();
    void reset();
    int waitFd() const override { return m_fd.get(); }
    bool isSignalled() override;
    bool acquire() override;

private:
    const bool m_manual;
    compat::UniqueFd m_fd;
    std::mutex m_mutex;
    bool m_signalled = false;
};

// A thread whose end can be waited on. Threads are never killed: the
// destructor waits for the body to return (unless detached), so bodies must
// watch a stop flag.
class VERDIGOWIN_EXPORT Thread : public Waitable
{
public:
    explicit Thread(std::function<void()> body);
    ~Thread() override;
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    bool started() const { return m_started; }
    DWORD threadId() const { return m_threadId; }
    void join();
    // Lets the body run on by itself; the object then only reports its end.
    void detach();
    int waitFd() const override { return m_done->waitFd(); }
    bool isSignalled() override { return m_done->isSignalled(); }
    bool acquire() override { return m_done->isSignalled(); }

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
    std::shared_ptr<Event> m_done = std::make_shared<Event>(true, false);
    bool m_started = false;
    DWORD m_threadId = 0;
};

// WAIT_OBJECT_0 + index of the first signalled object (or WAIT_OBJECT_0 when
// all are, with all set), WAIT_TIMEOUT, or WAIT_FAILED for a null object.
VERDIGOWIN_EXPORT DWORD waitForObjects(std::span<Waitable* const> objects, bool all, DWORD timeoutMs);
// As waitForObjects, and WAIT_OBJECT_0 + objects.size() as soon as the
// calling thread has input (posted or sent messages, due timers, quit).
// Nothing is taken from the queue.
VERDIGOWIN_EXPORT DWORD msgWaitForObjects(std::span<Waitable* const> objects, bool all, DWORD timeoutMs);

// As waitForObjects, serving messages sent to the calling thread meanwhile
// (posted messages stay queued), so a thread waiting for another that sends
// to it cannot deadlock.
VERDIGOWIN_EXPORT DWORD waitForObjectsServingSends(std::span<Waitable* const> objects, bool all, DWORD timeoutMs);

// Win32 thread priorities (-15..15) of the calling thread: lowering maps to
// nice values; raising is best effort. The value set is remembered.
VERDIGOWIN_EXPORT void setCurrentThreadPriority(int priority);
VERDIGOWIN_EXPORT int currentThreadPriority();

} // namespace compat
