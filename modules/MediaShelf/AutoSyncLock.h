// The automatic-sync lock a media view's handler holds while it runs; when
// it is refused the handler does nothing. Handlers that run inside another
// handler's modal loop (the replies of a transfer) already hold it: each
// module counts them in its own depth. Host UI thread only.
#pragma once

#include "mediashelf_export.h"

namespace mediashelf {

class MEDIASHELF_EXPORT AutoSyncLock
{
public:
    AutoSyncLock(const void* token, int& depth);
    ~AutoSyncLock();
    AutoSyncLock(const AutoSyncLock&) = delete;
    AutoSyncLock& operator=(const AutoSyncLock&) = delete;
    explicit operator bool() const { return m_held; }

private:
    const void* m_token;
    int& m_depth;
    bool m_held;
};

} // namespace mediashelf
