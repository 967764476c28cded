/*
 * Implements Win32-like events and a recursive critical section on the standard library, with a
 * locker that releases at scope end. An event object owns an EventHandle, which shares an
 * EventCore; handles opened under one name share one core, and the state changes under that core's
 * mutex. Waits go from CMtLocker or Lock through the handle to the core.
 */
#include "datamodel/CMtSyncObj.h"

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <string>

namespace sundrix {

class Waitable
{
public:
    // CMtSyncObj deletes the handle through this base, so the destructor must be virtual.
    virtual ~Waitable() = default;
    virtual bool wait(DWORD timeoutMs) = 0;
};

namespace {

// A Win32-style event. A pulse hands out release tokens to the waiters of the
// moment only: waiters that arrive later carry the newer generation.
class EventCore
{
public:
    EventCore(bool manualReset, bool set)
        : m_manualReset(manualReset)
        , m_set(set)
    { }

    bool wait(DWORD timeoutMs)
    {
        std::unique_lock lock(m_mutex);
        // Remembered under the lock before waiting, so a later pulse is told apart from one that
        // came before this waiter.
        const unsigned long long generation = m_generation;
        ++m_waiters;
        // Checked again at timeout, so a signal that arrives just in time counts; a timeout of 0
        // merely polls.
        auto ready = [&] { return m_set || (m_generation != generation && m_pulseReleases > 0); };
        bool ok = true;
        if (timeoutMs == INFINITE)
            m_changed.wait(lock, ready);
        else
            ok = m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), ready);
        --m_waiters;
        if (!ok)
            return false;
        // A set event goes first and costs no pulse token. With auto-reset this waiter takes the
        // signal, so two sets before a wait release one thread.
        if (m_set) {
            if (!m_manualReset)
                m_set = false;
        } else {
            --m_pulseReleases;
        }
        return true;
    }

    void set()
    {
        std::lock_guard lock(m_mutex);
        m_set = true;
        // One wake-up is enough for auto-reset, as a single waiter can take the signal.
        m_manualReset ? m_changed.notify_all() : m_changed.notify_one();
    }

    void reset()
    {
        std::lock_guard lock(m_mutex);
        m_set = false;
    }

    void pulse()
    {
        std::lock_guard lock(m_mutex);
        m_set = false;
        // With nobody waiting the pulse is lost. With three waiters, manual reset hands out 3
        // tokens and auto-reset 1; all are woken because a token is not tied to a thread.
        if (m_waiters > 0) {
            ++m_generation;
            m_pulseReleases = m_manualReset ? m_waiters : 1;
            m_changed.notify_all();
        }
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    const bool m_manualReset;
    bool m_set;
    int m_waiters = 0;
    int m_pulseReleases = 0;
    unsigned long long m_generation = 0;
};

// Named events of this process; an entry lives while a handle holds it.
std::mutex g_namesMutex;
// Hold g_namesMutex while using the map.
std::map<std::u16string, std::weak_ptr<EventCore>>& namedEvents()
{
    static std::map<std::u16string, std::weak_ptr<EventCore>> events;
    return events;
}

class EventHandle : public Waitable
{
public:
    explicit EventHandle(std::shared_ptr<EventCore> core)
        : m_core(std::move(core))
    { }
    bool wait(DWORD timeoutMs) override { return m_core->wait(timeoutMs); }
    EventCore& core() { return *m_core; }

private:
    std::shared_ptr<EventCore> m_core;
};

std::shared_ptr<EventCore> openEvent(bool manualReset, bool set, const char16_t* name)
{
    if (!name || !*name)
        return std::make_shared<EventCore>(manualReset, set);
    std::lock_guard lock(g_namesMutex);
    auto& events = namedEvents();
    // Drop entries whose last handle has gone.
    for (auto it = events.begin(); it != events.end();)
        it = it->second.expired() ? events.erase(it) : std::next(it);
    auto& slot = events[name];
    // An event that already exists keeps its own reset mode and state; the arguments given here
    // are ignored.
    if (auto existing = slot.lock())
        return existing;
    auto created = std::make_shared<EventCore>(manualReset, set);
    slot = created;
    return created;
}

} // namespace
} // namespace sundrix

using sundrix::EventHandle;

CMtSyncObj::CMtSyncObj() = default;

CMtSyncObj::~CMtSyncObj()
{
    delete m_hObject;
}

bool CMtSyncObj::Lock(DWORD timeoutMs)
{
    // An object without a handle cannot be locked this way; CMtCritSection overrides Lock for that
    // reason.
    return m_hObject && m_hObject->wait(timeoutMs);
}

CMtCritSection::CMtCritSection() = default;

CMtCritSection::~CMtCritSection() = default;

bool CMtCritSection::Lock(DWORD)
{
    m_section.lock();
    return true;
}

bool CMtCritSection::Unlock(int, int*)
{
    // Must run on the thread that locked, once for each Lock.
    m_section.unlock();
    return true;
}

CMtEvent::CMtEvent(bool manualReset, bool initiallySet, const char16_t* name)
{
    m_hObject = new EventHandle(sundrix::openEvent(manualReset, initiallySet, name));
}

CMtEvent::~CMtEvent() = default;

bool CMtEvent::Unlock(int, int*)
{
    // Nothing to give back: a locker over an event ends its scope without signalling it.
    return true;
}

bool CMtEvent::SetEvent()
{
    static_cast<EventHandle*>(m_hObject)->core().set();
    return true;
}

bool CMtEvent::PulseEvent()
{
    static_cast<EventHandle*>(m_hObject)->core().pulse();
    return true;
}

bool CMtEvent::ResetEvent()
{
    static_cast<EventHandle*>(m_hObject)->core().reset();
    return true;
}

CMtLocker::CMtLocker(CMtSyncObj* object, bool lockNow)
    : m_pObject(object)
{
    if (lockNow)
        Lock(INFINITE);
}

CMtLocker::~CMtLocker()
{
    Unlock(1, nullptr);
}

bool CMtLocker::Lock(DWORD timeoutMs)
{
    m_bLocked = m_pObject && m_pObject->Lock(timeoutMs);
    return m_bLocked;
}

bool CMtLocker::Unlock(int count, int* previous)
{
    // A refused unlock leaves the locker marked as locked, so the destructor tries again. A locker
    // that holds nothing reports true.
    if (m_bLocked && m_pObject)
        m_bLocked = !m_pObject->Unlock(count, previous);
    return !m_bLocked;
}
