#include "sdk/CxSysIDMsgQueue.h"

#include "compat/win/TextCodec.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr int kSemaphoreMaximum = 0xFFFF;
// Tries at the mutex before a reader sleeps on it: a few microseconds.
constexpr int kLockAttempts = 64;

// Journal layout (shared form): u32 busy flag, i32 list index being changed.
constexpr std::size_t kJournalSize = 8;
// The insert counter's block: u32 counter, u32 sleepers, the rest reserved.
constexpr std::size_t kSignalSize = 64;

bool hasText(const char16_t* text)
{
    return text && *text;
}

std::u16string withPrefix(const char16_t* prefix, const char16_t* name)
{
    return std::u16string(prefix) + name;
}

int waitMs(std::int64_t ms)
{
    return static_cast<int>(std::clamp<std::int64_t>(ms, 0, INT_MAX));
}

std::int64_t nowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

CxSysIDMsgQueue::CxSysIDMsgQueue(const char16_t* name, DWORD capacity, int overwrite, int replace)
    : m_capacity(std::min(capacity, kMaxCapacity))
    , m_overwrite(overwrite)
    , m_replace(replace)
{
    const int listCapacity = static_cast<int>(m_capacity);
    if (hasText(name)) {
        m_shared = true;
        m_mutex = compat::NamedMutex::openOrCreate(withPrefix(u"CX_SQ_CRI_", name));
        m_semaphore = compat::NamedSemaphore::openOrCreate(withPrefix(u"CX_SQ_LEN_", name), 0, kSemaphoreMaximum);
        m_data = std::make_unique<CxShareList>(withPrefix(u"CX_SQ_LST_", name).c_str(), listCapacity, 1);
        m_ids = std::make_unique<CxShareStringList>(withPrefix(u"CX_SQ_IDLST_", name).c_str(), listCapacity, 1);
        m_journal = compat::SharedMemory::openOrCreate(withPrefix(u"CX_SQ_OPS_", name), kJournalSize);
        m_signalBlock = compat::SharedMemory::openOrCreate(withPrefix(u"CX_SQ_SIG_", name), kSignalSize);
    } else {
        m_mutex = compat::NamedMutex::createAnonymous();
        m_semaphore = compat::NamedSemaphore::createAnonymous(0, kSemaphoreMaximum);
        m_data = std::make_unique<CxShareList>(nullptr, listCapacity, 0);
        m_ids = std::make_unique<CxShareStringList>(nullptr, listCapacity, 0);
        m_signalBlock = compat::SharedMemory::createAnonymous(kSignalSize);
    }
    if (m_signalBlock.size() >= compat::ChangeCounter::kBytes)
        m_inserts = compat::ChangeCounter(m_signalBlock.data());
    if (!m_data->IsValid() || !m_ids->IsValid() || (m_shared && !m_journal) || !m_inserts.isValid()) {
        m_ids.reset();
        m_data.reset();
        m_semaphore = compat::NamedSemaphore();
        m_mutex = compat::NamedMutex();
    }
}

CxSysIDMsgQueue::~CxSysIDMsgQueue()
{
    const bool locked = m_mutex && lock();
    m_semaphore = compat::NamedSemaphore();
    m_ids.reset();
    m_data.reset();
    if (locked)
        m_mutex.release();
}

bool CxSysIDMsgQueue::usable() const
{
    return m_data && m_ids && m_mutex && m_semaphore;
}

bool CxSysIDMsgQueue::lock()
{
    // The holder keeps the mutex for a few list steps: a reader just woken
    // by an insert tries a little before it sleeps on the mutex, so it is
    // not put to sleep and woken a second time by the unlock.
    compat::WaitResult result = compat::WaitResult::Timeout;
    for (int attempt = 0; attempt < kLockAttempts && result == compat::WaitResult::Timeout; ++attempt)
        result = m_mutex.wait(0);
    if (result == compat::WaitResult::Timeout)
        result = m_mutex.wait(compat::kInfinite);
    switch (result) {
    case compat::WaitResult::Signaled:
        return true;
    case compat::WaitResult::Abandoned:
        // Its last owner died inside an operation: the lists may be half changed.
        recover();
        return true;
    default:
        return false;
    }
}

void CxSysIDMsgQueue::unlock()
{
    m_mutex.release();
}

void CxSysIDMsgQueue::journal(int index)
{
    if (!m_shared)
        return;
    auto* bytes = static_cast<unsigned char*>(m_journal.data());
    const std::uint32_t busy = 1;
    const auto where = static_cast<std::uint32_t>(index);
    for (int i = 0; i < 4; ++i) {
        bytes[4 + i] = static_cast<unsigned char>(where >> (8 * i));
        bytes[i] = static_cast<unsigned char>(busy >> (8 * i));
    }
}

void CxSysIDMsgQueue::journalDone()
{
    if (m_shared)
        std::memset(m_journal.data(), 0, 4);
}

void CxSysIDMsgQueue::recover()
{
    m_data->Repair();
    m_ids->Repair();
    if (m_shared) {
        const auto* bytes = static_cast<const unsigned char*>(m_journal.data());
        const bool busy = bytes[0] != 0;
        const int index = static_cast<std::int32_t>(
            bytes[4] | bytes[5] << 8 | bytes[6] << 16 | static_cast<std::uint32_t>(bytes[7]) << 24);
        // The dead owner changed one list and not the other: undo the half
        // step at the index it was working on.
        if (busy && m_ids->GetCount() == m_data->GetCount() + 1) {
            if (POSITION at = m_ids->FindIndex(index))
                m_ids->RemoveAt(at);
        } else if (busy && m_data->GetCount() == m_ids->GetCount() + 1) {
            if (POSITION at = m_data->FindIndex(index))
                m_data->RemoveAt(at, nullptr);
        }
        journalDone();
    }
    // Anything else out of step: keep the common part, so ids stay with their data.
    while (m_ids->GetCount() > m_data->GetCount())
        m_ids->RemoveTail();
    while (m_data->GetCount() > m_ids->GetCount()) {
        void* data = m_data->RemoveTail(nullptr);
        if (m_shared)
            std::free(data);
    }
    // The count may have been taken by the dead owner without its message.
    while (m_semaphore.wait(0) == compat::WaitResult::Signaled) { }
    if (m_data->GetCount() > 0)
        m_semaphore.release(std::min(m_data->GetCount(), kSemaphoreMaximum), &m_previousCount);
}

void* CxSysIDMsgQueue::take(POSITION dataAt, POSITION idAt, int index, int remove, DWORD* length, CxString* id,
    const CxString* known, MessageBytes* bytes)
{
    // Each read of a shared id opens its block: reuse the one just compared.
    *id = known ? *known : m_ids->GetAt(idAt);
    void* data = nullptr;
    if (bytes) {
        *bytes = m_data->GetBytesAt(dataAt);
        data = bytes->data();
        *length = bytes->size();
    } else {
        data = m_data->GetAt(dataAt, length);
    }
    if (remove) {
        journal(index);
        m_data->RemoveAt(dataAt, nullptr);
        m_ids->RemoveAt(idAt);
        journalDone();
    }
    return data;
}

int CxSysIDMsgQueue::InsertMessage(const char16_t* id, void* data, DWORD length, int atHead, MSGQUEUE_INFO* info)
{
    if (info)
        info->Reset();
    // A shared queue stores bytes; nothing to store is refused before any
    // other message is replaced or dropped for it.
    if (!usable() || (m_shared && (!data || length == 0)))
        return -1;
    if (!lock())
        return -1;
    bool signal = true;

    if (hasText(id) && m_replace && m_ids->Find(id, nullptr)) {
        POSITION idAt = m_ids->GetHeadPosition();
        POSITION dataAt = m_data->GetHeadPosition();
        for (int index = 0; idAt && dataAt; ++index) {
            POSITION nextId = m_ids->NextPosition(idAt);
            const CxString candidate = m_ids->GetAt(idAt);
            if (candidate == id) {
                CxString oldId;
                DWORD oldLength = 0;
                void* old = take(dataAt, idAt, index, 1, &oldLength, &oldId, &candidate);
                if (info) {
                    info->strReplacedId = oldId;
                    info->pReplacedData = old;
                    info->nReplacedLength = oldLength;
                } else if (m_shared) {
                    std::free(old);
                }
                signal = false;
                break;
            }
            idAt = nextId;
            dataAt = m_data->NextPosition(dataAt);
        }
    }

    // The lists keep the capacity of the process that made them first.
    const int capacity = std::min(static_cast<int>(m_capacity), m_data->GetCapacity());
    if (m_data->GetCount() >= capacity) {
        if (!m_overwrite) {
            unlock();
            return -2;
        }
        CxString droppedId;
        DWORD droppedLength = 0;
        void* dropped = take(m_data->GetHeadPosition(), m_ids->GetHeadPosition(), 0, 1, &droppedLength, &droppedId);
        if (info) {
            info->strDroppedId = droppedId;
            info->pDroppedData = dropped;
            info->nDroppedLength = droppedLength;
        } else if (m_shared) {
            std::free(dropped);
        }
        signal = false;
    }

    const char16_t* storedId = hasText(id) ? id : u"";
    const int count = m_data->GetCount();
    journal(atHead ? 0 : count);
    POSITION idAt = atHead ? m_ids->AddHead(storedId) : m_ids->AddTail(storedId);
    POSITION dataAt = nullptr;
    if (idAt)
        dataAt = atHead ? m_data->AddHead(data, length) : m_data->AddTail(data, length);
    if (idAt && !dataAt)
        m_ids->RemoveAt(idAt);
    journalDone();
    if (!dataAt) {
        // Nothing stored (no room left in lists made smaller, or no block):
        // the count must still match the messages a replace or drop took.
        if (!signal)
            m_semaphore.wait(0);
        unlock();
        return -1;
    }
    const int position = atHead ? 0 : m_data->GetCount() - 1;
    unlock();
    // The reader is woken after the unlock: woken inside it, it would
    // preempt us on our own CPU, find the mutex taken and sleep again until
    // the unlock wakes it a second time. A writer killed between the unlock
    // and this release leaves its message without a count; a reader whose
    // wait runs out mends the count from the lists (mendCount).
    if (signal)
        m_semaphore.release(1, nullptr);
    m_inserts.bump();
    if (info) {
        info->nPosition = position;
        info->strId = storedId;
        info->pData = data;
        info->nLength = length;
    }
    return position;
}

void* CxSysIDMsgQueue::GetMessageW(const char16_t* id, UINT timeout, MSGQUEUE_INFO* info, int remove)
{
    return getMessage(id, timeout, info, remove, nullptr);
}

MessageBytes CxSysIDMsgQueue::TakeMessage(const char16_t* id, UINT timeout, MSGQUEUE_INFO* info)
{
    MessageBytes bytes;
    if (!m_shared) {
        if (info)
            info->Reset();
        return bytes;
    }
    getMessage(id, timeout, info, 1, &bytes);
    return bytes;
}

void* CxSysIDMsgQueue::getMessage(
    const char16_t* id, UINT timeout, MSGQUEUE_INFO* info, int remove, MessageBytes* bytes)
{
    if (info)
        info->Reset();
    if (!usable())
        return nullptr;
    const bool forever = timeout == kInfinite;
    std::int64_t timeLeft = timeout;
    std::int64_t start = nowMs();
    if (!waitForCount(forever ? compat::kInfinite : waitMs(timeLeft)))
        return nullptr;

    for (;;) {
        if (!lock()) {
            m_semaphore.release(1, &m_previousCount);
            return nullptr;
        }
        POSITION idAt = m_ids->GetHeadPosition();
        POSITION dataAt = m_data->GetHeadPosition();
        // Bounded by the capacity: lists damaged into a loop by another
        // process must not keep the queue mutex for ever.
        for (int index = 0; idAt && dataAt && index < m_data->GetCapacity(); ++index) {
            const bool any = !hasText(id);
            const CxString candidate = any ? CxString() : m_ids->GetAt(idAt);
            if (any || candidate == id) {
                CxString foundId;
                DWORD length = 0;
                void* data = take(dataAt, idAt, index, remove, &length, &foundId, any ? nullptr : &candidate, bytes);
                if (!remove)
                    m_semaphore.release(1, &m_previousCount);
                unlock();
                if (info) {
                    info->nPosition = index;
                    info->strId = foundId;
                    info->pData = data;
                    info->nLength = length;
                }
                return data;
            }
            idAt = m_ids->NextPosition(idAt);
            dataAt = m_data->NextPosition(dataAt);
        }
        // Not ours (or the count outran the lists): the count belongs to
        // another message, so give it back and sleep until the next insert
        // (polling in growing steps left every round trip waiting out a
        // step). The counter is read under the mutex, so an insert after
        // this scan always wakes us, and with nothing inserted we never spin.
        const std::uint32_t seen = m_inserts.value();
        m_semaphore.release(1, &m_previousCount);
        unlock();

        if (!forever) {
            const std::int64_t elapsed = nowMs() - start;
            if (elapsed >= timeLeft)
                return nullptr;
            timeLeft -= elapsed;
        }
        const std::int64_t before = nowMs();
        m_inserts.waitForChange(seen, forever ? compat::kInfinite : waitMs(timeLeft));
        if (!forever)
            timeLeft = std::max<std::int64_t>(0, timeLeft - (nowMs() - before));
        start = nowMs();
        if (!waitForCount(forever ? compat::kInfinite : waitMs(timeLeft)))
            return nullptr;
    }
}

bool CxSysIDMsgQueue::waitForCount(int timeoutMs)
{
    if (m_semaphore.wait(timeoutMs) == compat::WaitResult::Signaled)
        return true;
    return m_shared && mendCount() && m_semaphore.wait(0) == compat::WaitResult::Signaled;
}

bool CxSysIDMsgQueue::mendCount()
{
    if (!lock())
        return false;
    // Messages queued while the wait found no count: a writer may have been
    // killed between its unlock and its release. Counting them afresh may
    // give a count too many for a moment (a live writer about to release, a
    // reader about to lock); a reader that finds no message for a count
    // gives it back and sleeps until the next insert, so that costs a look,
    // never a spin, and the next mend trims it.
    const int queued = m_data->GetCount();
    if (queued > 0) {
        while (m_semaphore.wait(0) == compat::WaitResult::Signaled) { }
        m_semaphore.release(std::min(queued, kSemaphoreMaximum), &m_previousCount);
    }
    unlock();
    return queued > 0;
}

int CxSysIDMsgQueue::GetMessageCount(const char16_t* id)
{
    if (!usable() || !lock())
        return -1;
    int count = 0;
    if (!hasText(id)) {
        count = m_data->GetCount();
    } else {
        POSITION at = m_ids->GetHeadPosition();
        for (int step = 0; at && step <= m_data->GetCapacity(); ++step) {
            if (m_ids->GetNext(at) == id)
                ++count;
        }
    }
    unlock();
    return count;
}
