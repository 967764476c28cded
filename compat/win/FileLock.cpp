/*
 * Opens or creates a lock file and tries flock on it once, handing the locked descriptor to the
 * caller.
 */
#include "compat/win/FileLock.h"

#include <fcntl.h>
#include <sys/file.h>

namespace compat {

UniqueFd tryLockFileExclusive(const std::filesystem::path& file)
{
    UniqueFd fd(::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!fd || ::flock(fd.get(), LOCK_EX | LOCK_NB) != 0)
        return {};
    return fd;
}

} // namespace compat
