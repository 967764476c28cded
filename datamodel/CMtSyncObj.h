// Thread-lock classes for the threads of one process: a critical section, an
// event, and a scoped locker over either. A CMtSyncObj holds a waitable
// handle (an event's); Lock waits on it. Each object may be used from any
// thread of its process; none crosses processes.
#pragma once

#include "sundrix_export.h"

#include "compat/win/WinTypes.h"

#include <mutex>

#ifndef INFINITE
#define INFINITE 0xFFFFFFFFu
#endif

namespace sundrix {
// The waitable behind a handle; internal.
class Waitable;
} // namespace sundrix

class SUNDRIX_EXPORT CMtSyncObj
{
public:
    CMtSyncObj();
    CMtSyncObj(const CMtSyncObj&) = delete;
    CMtSyncObj& operator=(const CMtSyncObj&) = delete;
    // Closes the handle when set.
    virtual ~CMtSyncObj();

    // Waits on the handle; true only when it was signalled in time.
    virtual bool Lock(DWORD timeoutMs = INFINITE);
    virtual bool Unlock(int count = 1, int* previous = nullptr) = 0;

protected:
    sundrix::Waitable* m_hObject = nullptr;
};

class SUNDRIX_EXPORT CMtCritSection : public CMtSyncObj
{
public:
    CMtCritSection();
    ~CMtCritSection() override;

    // Enters the section (recursively, as a critical section does); the wait
    // time is ignored.
    bool Lock(DWORD timeoutMs = INFINITE) override;
    bool Unlock(int count = 1, int* previous = nullptr) override;

private:
    std::recursive_mutex m_section;
};

class SUNDRIX_EXPORT CMtEvent : public CMtSyncObj
{
public:
    // Unnamed, auto-reset and not set by default. Events of the same name in
    // one process are one event.
    explicit CMtEvent(bool manualReset = false, bool initiallySet = false, const char16_t* name = nullptr);
    ~CMtEvent() override;

    bool Unlock(int count = 1, int* previous = nullptr) override;
    bool SetEvent();
    // Releases the threads waiting now (one for auto-reset) and leaves the event not set.
    bool PulseEvent();
    bool ResetEvent();
};

class SUNDRIX_EXPORT CMtLocker
{
public:
    // Not locked; with lockNow, locks at once with an infinite wait.
    explicit CMtLocker(CMtSyncObj* object, bool lockNow = true);
    CMtLocker(const CMtLocker&) = delete;
    CMtLocker& operator=(const CMtLocker&) = delete;
    // Unlocks with count 1.
    ~CMtLocker();

    bool Lock(DWORD timeoutMs = INFINITE);
    // True when no longer locked.
    bool Unlock(int count = 1, int* previous = nullptr);
    bool IsLocked() const { return m_bLocked; }

private:
    CMtSyncObj* m_pObject;
    bool m_bLocked = false;
};
