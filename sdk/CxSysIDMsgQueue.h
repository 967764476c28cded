// The message queue of the suite: messages in order, each a data block with a
// length and an optional id text. Made with a name it is shared by every
// process that makes a queue of that name: InsertMessage copies the bytes and
// every pointer that comes out (taken, dropped or replaced data) is a malloc'd
// copy the receiver frees. Made without a name it queues the caller's pointers
// and never frees them. Any thread of any process may call it.
#pragma once

#include "basaltu_export.h"
#include "compat/win/ChangeCounter.h"
#include "compat/win/NamedObjects.h"
#include "compat/win/WinTypes.h"
#include "sdk/CxShareList.h"
#include "sdk/CxShareStringList.h"
#include "sdk/MSGQUEUE_INFO.h"

#include <memory>

class BASALTU_EXPORT CxSysIDMsgQueue
{
public:
    static constexpr DWORD kMaxCapacity = 65535;
    static constexpr UINT kInfinite = 0xFFFFFFFF;

    // overwrite: a full queue drops its head message instead of refusing.
    // replace: a message with an id replaces the queued message of that id.
    CxSysIDMsgQueue(const char16_t* name, DWORD capacity, int overwrite, int replace);
    virtual ~CxSysIDMsgQueue();
    CxSysIDMsgQueue(const CxSysIDMsgQueue&) = delete;
    CxSysIDMsgQueue& operator=(const CxSysIDMsgQueue&) = delete;

    // The message's position (0 at the head, count - 1 at the tail); -2 when
    // the queue is full and overwrite is 0; -1 when the queue is unusable, its
    // mutex cannot be taken, or (shared form) the message is empty or cannot
    // be stored.
    virtual int InsertMessage(const char16_t* id, void* data, DWORD length, int atHead, MSGQUEUE_INFO* info);
    // Waits up to timeout ms (kInfinite: no limit) for a message of that id
    // (any, for a null or empty id); null on time-out or failure. remove 0
    // leaves the message queued.
    virtual void* GetMessageW(const char16_t* id, UINT timeout, MSGQUEUE_INFO* info, int remove);
    // Shared form only: takes the message as GetMessageW with remove 1, its
    // bytes a copy or, when large and from another process, a mapping of
    // them (see MessageBytes); empty on time-out or failure. info->pData
    // points into the result.
    MessageBytes TakeMessage(const char16_t* id, UINT timeout, MSGQUEUE_INFO* info);
    // Messages of that id (all, for a null or empty id); -1 on failure.
    virtual int GetMessageCount(const char16_t* id);

    DWORD GetCapacity() const { return m_capacity; }
    // Readers of any process asleep until the next insert (a reader killed
    // while asleep stays counted). For tests and diagnostics.
    int GetSleepingReaders() const { return static_cast<int>(m_inserts.sleepers()); }

private:
    bool usable() const;
    bool lock();
    void unlock();
    void recover();
    // Waits for a count; shared, a wait that runs out mends the count
    // first (see mendCount) and takes one that is then there.
    bool waitForCount(int timeoutMs);
    // Shared form: sets the count to the messages queued; true when any are.
    bool mendCount();
    void journal(int index);
    void journalDone();
    // Takes one message out of both lists and hands back its data and id.
    // known: the id at idAt when the caller has already read it.
    // bytes, when given, receives the data (see CxShareList::GetBytesAt).
    void* take(POSITION dataAt, POSITION idAt, int index, int remove, DWORD* length, CxString* id,
        const CxString* known = nullptr, MessageBytes* bytes = nullptr);
    void* getMessage(const char16_t* id, UINT timeout, MSGQUEUE_INFO* info, int remove, MessageBytes* bytes);

    DWORD m_capacity;
    compat::NamedMutex m_mutex;
    compat::NamedSemaphore m_semaphore;
    int m_previousCount = 0;
    std::unique_ptr<CxShareList> m_data;
    std::unique_ptr<CxShareStringList> m_ids;
    int m_overwrite;
    int m_replace;
    bool m_shared = false;
    // Shared form only: the list position a change of both lists is working
    // on, so that the next owner can finish the lists of a holder that died.
    compat::SharedMemory m_journal;
    // Moved on by every insert; a reader waiting for another id than the
    // queued ones sleeps on it instead of polling ("CX_SQ_SIG_" + name).
    compat::SharedMemory m_signalBlock;
    compat::ChangeCounter m_inserts;
};
