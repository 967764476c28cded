// Named kernel objects of the suite: shared memory, mutexes and semaphores that
// every process of the user opens by name, as Win32 file mappings, mutexes and
// semaphores are. Names live in the per-user namespace of runtimeFolder(), so
// VERDIGO_ROOT relocates them. An object lives while some process holds it: the
// last holder to close removes it, and the next opener clears what a crashed
// holder left. Handles are movable owners; one handle may be used from any
// thread, and wait/release on it are thread-safe.
#pragma once

#include "compat/win/NamedMutex.h"
#include "compat/win/NamedSemaphore.h"
#include "compat/win/SharedMemory.h"
#include "compat/win/SharedMemoryView.h"
#include "compat/win/WaitResult.h"
#include "verdigowin_export.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace compat {

// The calling thread's id: unique among the live threads of the system, and
// 32-bit like a Win32 thread id.
VERDIGOWIN_EXPORT std::uint32_t systemThreadId();

// Removes the leftovers of crashed holders in this namespace (objects whose
// lock no live process holds). Runs once per process and namespace on the
// first open; callable again at any time.
VERDIGOWIN_EXPORT void removeLeftoverObjects();

// The common prefix of every /dev/shm entry of the current namespace (without
// the leading '/'), and the folder that holds the objects' lock files.
VERDIGOWIN_EXPORT std::string objectShmPrefix();
VERDIGOWIN_EXPORT std::filesystem::path objectLockFolder();

// The lock files and /dev/shm entries of the current namespace that exist
// now, found without opening the namespace (which would sweep a crashed
// holder's leftovers first): to check that a run left nothing behind.
VERDIGOWIN_EXPORT std::vector<std::filesystem::path> objectFilesPresent();

} // namespace compat
