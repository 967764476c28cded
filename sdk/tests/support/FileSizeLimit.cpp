/*
 * Swaps the process's file-size limit and SIGXFSZ handler, keeping the old ones for the
 * destructor.
 */
#include "sdk/tests/support/FileSizeLimit.h"

namespace verdigo::test {

FileSizeLimit::FileSizeLimit(rlim_t bytes)
{
    if (getrlimit(RLIMIT_FSIZE, &m_saved) != 0)
        return;
    m_savedHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit capped = m_saved;
    // Only the soft limit changes, so restoring it needs no privilege.
    capped.rlim_cur = bytes;
    m_active = setrlimit(RLIMIT_FSIZE, &capped) == 0;
}

FileSizeLimit::~FileSizeLimit()
{
    if (m_active)
        setrlimit(RLIMIT_FSIZE, &m_saved);
    std::signal(SIGXFSZ, m_savedHandler);
}

} // namespace verdigo::test
