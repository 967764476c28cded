// The library's auto-sync lock held by another module for as long as this
// object lives, as a synchronisation running elsewhere holds it.
#pragma once

#include "compat/commonry/HostServices.h"

namespace reelhouse::test {

class AutoSyncHeldElsewhere
{
public:
    AutoSyncHeldElsewhere()
        : m_held(LockAutoSync(&m_token))
    { }
    ~AutoSyncHeldElsewhere()
    {
        if (m_held)
            UnlockAutoSync(&m_token);
    }
    AutoSyncHeldElsewhere(const AutoSyncHeldElsewhere&) = delete;
    AutoSyncHeldElsewhere& operator=(const AutoSyncHeldElsewhere&) = delete;

    bool held() const { return m_held; }

private:
    // Its address is the other module's token.
    const int m_token = 0;
    const bool m_held;
};

} // namespace reelhouse::test
