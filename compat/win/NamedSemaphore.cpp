/*
 * Builds a counting semaphore with an upper limit on a POSIX semaphore kept in a shared mapping
 * that openNamed or openAnonymous supplies. Opening fills in the block only when it is new; wait
 * and release then check its size and magic before using it. Waiting goes straight to the POSIX
 * semaphore, while releasing first takes the block's guard mutex, because sem_post knows nothing
 * of the maximum.
 */
#include "compat/win/NamedSemaphore.h"

#include "compat/win/NamedObjectStore.h"

#include <cerrno>
#include <pthread.h>
#include <semaphore.h>

namespace compat {

using namespace store;

namespace {

struct SemaphoreArgs
{
    int initial;
    int maximum;
};

// For a named object this runs while openNamed holds the guard byte, so another opener cannot map
// a half-built block. Returning false makes the open fail with EIO.
bool initSemaphore(void* view, const void* argument)
{
    const auto* args = static_cast<const SemaphoreArgs*>(argument);
    auto* block = static_cast<SemaphoreBlock*>(view);
    if (!initRobustMutex(&block->guard, false)
        || sem_init(&block->semaphore, 1, static_cast<unsigned>(args->initial)) != 0)
        return false;
    block->maximum = args->maximum;
    block->magic = kSemaphoreMagic;
    return true;
}

bool validSemaphoreArgs(int initial, int maximum)
{
    return maximum >= 1 && initial >= 0 && initial <= maximum;
}

} // namespace

NamedSemaphore::NamedSemaphore() = default;
NamedSemaphore::~NamedSemaphore() = default;
NamedSemaphore::NamedSemaphore(NamedSemaphore&& other) noexcept = default;
NamedSemaphore& NamedSemaphore::operator=(NamedSemaphore&& other) noexcept = default;

NamedSemaphore NamedSemaphore::openOrCreate(std::u16string_view name, int initial, int maximum, bool* existed)
{
    NamedSemaphore result;
    if (!validSemaphoreArgs(initial, maximum)) {
        result.m_error = EINVAL;
        return result;
    }
    const SemaphoreArgs args{initial, maximum};
    result.m_object = openNamed(
        {Kind::Semaphore, name, sizeof(SemaphoreBlock), true, initSemaphore, &args}, existed, &result.m_error);
    return result;
}

NamedSemaphore NamedSemaphore::openExisting(std::u16string_view name)
{
    NamedSemaphore result;
    // Size 0 is accepted because create is false: the mapped size comes from the existing object,
    // and a name nobody holds gives ENOENT.
    result.m_object = openNamed({Kind::Semaphore, name, 0, false, nullptr, nullptr}, nullptr, &result.m_error);
    return result;
}

NamedSemaphore NamedSemaphore::createAnonymous(int initial, int maximum)
{
    NamedSemaphore result;
    if (!validSemaphoreArgs(initial, maximum)) {
        result.m_error = EINVAL;
        return result;
    }
    const SemaphoreArgs args{initial, maximum};
    result.m_object = openAnonymous(Kind::Semaphore, sizeof(SemaphoreBlock), initSemaphore, &args, &result.m_error);
    return result;
}

const std::u16string& NamedSemaphore::name() const
{
    return nameOf(m_object);
}

namespace {

SemaphoreBlock* semaphoreBlock(const std::unique_ptr<detail::KernelObject>& object)
{
    if (!object || object->size < sizeof(SemaphoreBlock))
        return nullptr;
    auto* block = static_cast<SemaphoreBlock*>(object->view);
    return block->magic == kSemaphoreMagic ? block : nullptr;
}

} // namespace

WaitResult NamedSemaphore::wait(int timeoutMs)
{
    SemaphoreBlock* block = semaphoreBlock(m_object);
    if (!block)
        return WaitResult::Failed;
    // An absolute deadline, fixed before the loop, so that retries after signals do not lengthen
    // the wait.
    const timespec deadline = deadlineAfter(timeoutMs > 0 ? timeoutMs : 0);
    for (;;) {
        int rc = 0;
        if (timeoutMs < 0)
            rc = sem_wait(&block->semaphore);
        else if (timeoutMs == 0)
            rc = sem_trywait(&block->semaphore);
        else
            rc = sem_clockwait(&block->semaphore, CLOCK_MONOTONIC, &deadline);
        if (rc == 0)
            return WaitResult::Signaled;
        if (errno == EINTR)
            continue;
        return (errno == EAGAIN || errno == ETIMEDOUT) ? WaitResult::Timeout : WaitResult::Failed;
    }
}

bool NamedSemaphore::release(int count, int* previous)
{
    SemaphoreBlock* block = semaphoreBlock(m_object);
    if (!block || count < 1)
        return false;
    // Abandoned means an earlier releaser died holding the guard. lockRobust has already made the
    // mutex consistent and this thread owns it, so the release goes on.
    const WaitResult locked = lockRobust(&block->guard, kInfinite);
    if (locked != WaitResult::Signaled && locked != WaitResult::Abandoned)
        return false;
    int value = 0;
    // Subtracting avoids the overflow that value + count could cause. With maximum 5 and value 3,
    // a count of 2 passes, while 3 is refused before anything is posted. Waiters do not take the
    // guard, but they can only lower the value, which leaves more room.
    bool ok = sem_getvalue(&block->semaphore, &value) == 0 && value >= 0 && count <= block->maximum - value;
    if (ok) {
        if (previous)
            *previous = value;
        for (int i = 0; i < count && ok; ++i)
            ok = sem_post(&block->semaphore) == 0;
    }
    pthread_mutex_unlock(&block->guard);
    return ok;
}

int NamedSemaphore::maximum() const
{
    SemaphoreBlock* block = semaphoreBlock(m_object);
    return block ? block->maximum : 0;
}

} // namespace compat
