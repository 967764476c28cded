/*
 * Wraps a pthread mutex that lives in a block obtained from the object store, found by name or
 * anonymous. The factories pass initMutex to the store to set up a new block and keep the store's
 * error in the result when opening fails. wait and release check the block's size and magic before
 * they touch the mutex.
 */
#include "compat/win/NamedMutex.h"

#include "compat/win/NamedObjectStore.h"

#include <pthread.h>

namespace compat {

using namespace store;

namespace {

bool initMutex(void* view, const void* argument)
{
    auto* block = static_cast<MutexBlock*>(view);
    if (!initRobustMutex(&block->mutex, true))
        return false;
    // The argument points to the factory's initiallyOwned flag. Locking here makes the creating
    // thread the owner from the start.
    if (*static_cast<const bool*>(argument) && pthread_mutex_lock(&block->mutex) != 0)
        return false;
    // Written last, so a block whose setup failed midway never gets its magic from here.
    block->magic = kMutexMagic;
    return true;
}

} // namespace

NamedMutex::NamedMutex() = default;
NamedMutex::~NamedMutex() = default;
NamedMutex::NamedMutex(NamedMutex&& other) noexcept = default;
NamedMutex& NamedMutex::operator=(NamedMutex&& other) noexcept = default;

NamedMutex NamedMutex::openOrCreate(std::u16string_view name, bool initiallyOwned, bool* existed)
{
    NamedMutex result;
    result.m_object = openNamed(
        {Kind::Mutex, name, sizeof(MutexBlock), true, initMutex, &initiallyOwned}, existed, &result.m_error);
    return result;
}

NamedMutex NamedMutex::openExisting(std::u16string_view name)
{
    NamedMutex result;
    // Passes no size and no initialiser, so the block is first checked in wait or release.
    result.m_object = openNamed({Kind::Mutex, name, 0, false, nullptr, nullptr}, nullptr, &result.m_error);
    return result;
}

NamedMutex NamedMutex::createAnonymous(bool initiallyOwned)
{
    NamedMutex result;
    result.m_object = openAnonymous(Kind::Mutex, sizeof(MutexBlock), initMutex, &initiallyOwned, &result.m_error);
    return result;
}

const std::u16string& NamedMutex::name() const
{
    return nameOf(m_object);
}

WaitResult NamedMutex::wait(int timeoutMs)
{
    // The size is tested before the cast, since reading the magic from a smaller view would run
    // past its end.
    if (!m_object || m_object->size < sizeof(MutexBlock))
        return WaitResult::Failed;
    auto* block = static_cast<MutexBlock*>(m_object->view);
    if (block->magic != kMutexMagic)
        return WaitResult::Failed;
    return lockRobust(&block->mutex, timeoutMs);
}

bool NamedMutex::release()
{
    if (!m_object || m_object->size < sizeof(MutexBlock))
        return false;
    auto* block = static_cast<MutexBlock*>(m_object->view);
    // False also covers an unlock that pthread refuses.
    return block->magic == kMutexMagic && pthread_mutex_unlock(&block->mutex) == 0;
}

} // namespace compat
