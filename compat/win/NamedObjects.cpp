#include "compat/win/NamedObjects.h"

#include "compat/win/NamedObjectStore.h"
#include "compat/win/Paths.h"

#include <pthread.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace compat {

using namespace store;

namespace {

// The id is asked for with every queue message; a thread keeps its own. A
// forked child's only thread has a new id, so the fork clears the copy.
thread_local std::uint32_t t_threadId = 0;

void forgetThreadId()
{
    t_threadId = 0;
}

} // namespace

std::uint32_t systemThreadId()
{
    if (t_threadId == 0) {
        static const bool registered = pthread_atfork(nullptr, nullptr, forgetThreadId) == 0;
        static_cast<void>(registered);
        t_threadId = static_cast<std::uint32_t>(gettid());
    }
    return t_threadId;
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

std::vector<fs::path> objectFilesPresent()
{
    const fs::path lockFolder = runtimeFolder() / "objects";
    const std::string prefix = shmPrefixFor(lockFolder);
    std::vector<fs::path> present;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(lockFolder, error))
        present.push_back(entry.path());
    for (const auto& entry : fs::directory_iterator("/dev/shm", error)) {
        if (entry.path().filename().string().starts_with(prefix))
            present.push_back(entry.path());
    }
    return present;
}

} // namespace compat
