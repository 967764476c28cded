#include "compat/win/NamedObjects.h"

#include "compat/win/NamedObjectStore.h"

#include <unistd.h>

namespace fs = std::filesystem;

namespace compat {

using namespace store;

std::uint32_t systemThreadId()
{
    return static_cast<std::uint32_t>(gettid());
}

void removeLeftoverObjects()
{
    sweepFolder(currentNamespace());
}

std::string objectShmPrefix()
{
    return currentNamespace().shmPrefix;
}

fs::path objectLockFolder()
{
    return currentNamespace().lockFolder;
}

} // namespace compat
