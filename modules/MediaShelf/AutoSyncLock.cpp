/*
 * Nested holders share one depth counter: only the outermost asks for the lock, and the last one
 * out releases it.
 */
#include "modules/MediaShelf/AutoSyncLock.h"

#include "compat/commonry/HostServices.h"

namespace mediashelf {

AutoSyncLock::AutoSyncLock(const void* token, int& depth)
    : m_token(token)
    , m_depth(depth)
    , m_held(depth > 0 || LockAutoSync(token))
{
    if (m_held)
        ++m_depth;
}

AutoSyncLock::~AutoSyncLock()
{
    if (m_held && --m_depth == 0)
        UnlockAutoSync(m_token);
}

} // namespace mediashelf
