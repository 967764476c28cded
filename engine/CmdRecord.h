// A request record: the in-memory form of one command block while the IPC
// thread and the connection thread pass it between them. Records are
// reference counted: the server, each queue entry and the executor hold a
// reference, so a record outlives every writer even when its server stops
// waiting. Its state says who may touch the members: the connection thread
// only while Executing, the server only while Queued (before handing it
// over), Done or Abandoned. Any thread.
#pragma once

#include "compat/win/Messages.h"
#include "compat/win/WinMessages.h"
#include "engine/LastErrors.h"

#include <atomic>
#include <cstdint>
#include <utility>

namespace engine {

class CMobileEquipment;

class CmdRecord
{
public:
    enum class State { Queued, Executing, Done, Abandoned };

    explicit CmdRecord(std::uint32_t kind)
        : m_nCmdType(kind)
        , m_classKind(kind)
    { }
    virtual ~CmdRecord() = default;
    CmdRecord(const CmdRecord&) = delete;
    CmdRecord& operator=(const CmdRecord&) = delete;

    void AddRef() { m_refs.fetch_add(1); }
    void Release()
    {
        if (m_refs.fetch_sub(1) == 1)
            delete this;
    }

    // The connection thread: Queued -> Executing; false for a record its
    // server gave up before it was taken (leave it alone).
    bool BeginExecute()
    {
        State expected = State::Queued;
        return m_state.compare_exchange_strong(expected, State::Executing);
    }
    void FinishExecute() { m_state.store(State::Done); }
    // The connection thread, while Executing: runs the request against the
    // phone (null when there is none). False when the record is not to be
    // completed. A record whose kind word names another block is not run.
    bool ExecuteOn(CMobileEquipment* phone) { return m_nCmdType == m_classKind && Execute(phone); }
    // The server, when its wait is cut short: a record not yet taken becomes
    // Abandoned and is the server's again. Returns the state found.
    State Abandon()
    {
        State expected = State::Queued;
        if (m_state.compare_exchange_strong(expected, State::Abandoned))
            return State::Queued;
        return expected;
    }
    State state() const { return m_state.load(); }

    std::uint32_t m_nCmdType;
    HWND m_hWnd = nullptr; // reply window; null in records the engine builds
    std::uint32_t m_nMsg = 0; // reply message; 0 in records the engine builds
    int m_nCmd = 0;
    int m_nResult = 0;
    int m_nLastError = kErrNotConnected;

protected:
    virtual bool Execute(CMobileEquipment* phone) = 0;

private:
    const std::uint32_t m_classKind;
    std::atomic<int> m_refs{1};
    std::atomic<State> m_state{State::Queued};
};

// An executor's end without a phone object: a record with a live reply
// window completes with kErrNotConnected (true); any other is not completed (false), and
// its server's wait ends on the restart flag.
inline bool CompleteWithoutPhone(CmdRecord& record)
{
    if (!record.m_hWnd || !IsWindow(record.m_hWnd))
        return false;
    record.m_nResult = 0;
    record.m_nLastError = kErrNotConnected;
    return true;
}

// An executor's end for a command its block does not serve: result 0, last
// error kErrNotSupported, completed.
inline bool CompleteUnsupported(CmdRecord& record)
{
    record.m_nResult = 0;
    record.m_nLastError = kErrNotSupported;
    return true;
}

// An owning reference to a record.
class RecordRef
{
public:
    RecordRef() = default;
    explicit RecordRef(CmdRecord* adopted)
        : m_record(adopted)
    { }
    RecordRef(const RecordRef& other)
        : m_record(other.m_record)
    {
        if (m_record)
            m_record->AddRef();
    }
    RecordRef(RecordRef&& other) noexcept
        : m_record(std::exchange(other.m_record, nullptr))
    { }
    RecordRef& operator=(RecordRef other) noexcept
    {
        std::swap(m_record, other.m_record);
        return *this;
    }
    ~RecordRef()
    {
        if (m_record)
            m_record->Release();
    }

    CmdRecord* get() const { return m_record; }
    CmdRecord* operator->() const { return m_record; }
    explicit operator bool() const { return m_record != nullptr; }
    // Hands the reference to a queue entry.
    CmdRecord* detach() { return std::exchange(m_record, nullptr); }

private:
    CmdRecord* m_record = nullptr;
};

} // namespace engine
