// Named kernel objects of the suite: shared memory, mutexes and semaphores that
// every process of the user opens by name, as Win32 file mappings, mutexes and
// semaphores are. Names live in the per-user namespace of runtimeFolder(), so
// VERDIGO_ROOT relocates them. An object lives while some process holds it: the
// last holder to close removes it, and the next opener clears what a crashed
// holder left. Handles are movable owners; one handle may be used from any
// thread, and wait/release on it are thread-safe.
#pragma once

#include "verdigowin_export.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace compat {

namespace detail {
struct KernelObject;
}

// Waits without a limit. Win32's INFINITE (0xFFFFFFFF, WinMessages.h) is the
// same value once taken as an int, so a DWORD time-out handed on from a Win32
// style caller keeps its meaning here.
constexpr int kInfinite = -1;
static_assert(static_cast<int>(0xFFFFFFFFu) == kInfinite);

enum class WaitResult {
    Signaled, // the object was taken (the mutex is now owned by this thread)
    Abandoned, // the mutex's owner died while holding it; it is now owned by this thread
    Timeout,
    Failed,
};

// A named block of memory mapped read/write by every process that opens it.
class VERDIGOWIN_EXPORT SharedMemory
{
public:
    SharedMemory();
    ~SharedMemory();
    SharedMemory(SharedMemory&& other) noexcept;
    SharedMemory& operator=(SharedMemory&& other) noexcept;
    SharedMemory(const SharedMemory&) = delete;
    SharedMemory& operator=(const SharedMemory&) = delete;

    // Opens the block, or creates it zero-filled with size bytes. An existing
    // block keeps its own size (see size()). existed, when given, tells whether
    // the name was already held. size 0 fails. A fill byte (0-255) is written
    // over a block this call creates before any other opener can map it.
    static SharedMemory openOrCreate(
        std::u16string_view name, std::size_t size, bool* existed = nullptr, int fill = -1);
    // The same, with the block's bytes kept in backingFile (created 0600 when
    // missing, grown to size) instead of memory. Later openers map the
    // creator's storage whatever they pass; the last holder removes the file.
    static SharedMemory openOrCreateBacked(std::u16string_view name, std::size_t size,
        const std::filesystem::path& backingFile, bool* existed = nullptr, int fill = -1);
    // Opens only a block that some live process holds; a leftover of a crashed
    // holder counts as absent (and is removed).
    static SharedMemory openExisting(std::u16string_view name);
    // Removes what a crashed holder left under the name, without opening a
    // block some live process holds. True when something was removed.
    static bool removeIfLeftover(std::u16string_view name);
    // A block without a name, zero-filled, private to this process.
    static SharedMemory createAnonymous(std::size_t size);
    // Words for a failed open of the named block (error as from error()):
    // the object's name and file and what to do, for the caller to report.
    static std::string describeFailure(std::u16string_view name, int error);

    bool isValid() const { return m_object != nullptr; }
    explicit operator bool() const { return isValid(); }
    // errno of the failed open; 0 for a valid handle.
    int error() const { return m_error; }

    void* data() const;
    std::size_t size() const;
    const std::u16string& name() const;
    // Writes bytes from offset (0 bytes: to the end) through to the backing
    // file; false for a block without one.
    bool flush(std::size_t offset, std::size_t bytes) const;

private:
    std::unique_ptr<detail::KernelObject> m_object;
    int m_error = 0;
};

// A mutex with the Win32 rules: owned by one thread, recursive, and
// "abandoned" when its owner dies holding it (the next waiter gets Abandoned
// and owns it).
class VERDIGOWIN_EXPORT NamedMutex
{
public:
    NamedMutex();
    ~NamedMutex();
    NamedMutex(NamedMutex&& other) noexcept;
    NamedMutex& operator=(NamedMutex&& other) noexcept;
    NamedMutex(const NamedMutex&) = delete;
    NamedMutex& operator=(const NamedMutex&) = delete;

    // initiallyOwned is honoured only when this call creates the mutex.
    static NamedMutex openOrCreate(std::u16string_view name, bool initiallyOwned = false, bool* existed = nullptr);
    static NamedMutex openExisting(std::u16string_view name);
    static NamedMutex createAnonymous(bool initiallyOwned = false);

    bool isValid() const { return m_object != nullptr; }
    explicit operator bool() const { return isValid(); }
    int error() const { return m_error; }
    const std::u16string& name() const;

    // timeoutMs: kInfinite, 0 (try once) or a limit in milliseconds.
    WaitResult wait(int timeoutMs = kInfinite);
    // False when the calling thread does not own the mutex.
    bool release();

private:
    std::unique_ptr<detail::KernelObject> m_object;
    int m_error = 0;
};

// A counting semaphore with a maximum (at most kMaximumCount), as Win32's.
class VERDIGOWIN_EXPORT NamedSemaphore
{
public:
    static constexpr int kMaximumCount = 0x7FFFFFFF;

    NamedSemaphore();
    ~NamedSemaphore();
    NamedSemaphore(NamedSemaphore&& other) noexcept;
    NamedSemaphore& operator=(NamedSemaphore&& other) noexcept;
    NamedSemaphore(const NamedSemaphore&) = delete;
    NamedSemaphore& operator=(const NamedSemaphore&) = delete;

    // initial and maximum apply only when this call creates the semaphore;
    // 0 <= initial <= maximum and maximum >= 1, else the call fails (EINVAL).
    static NamedSemaphore openOrCreate(std::u16string_view name, int initial, int maximum, bool* existed = nullptr);
    static NamedSemaphore openExisting(std::u16string_view name);
    static NamedSemaphore createAnonymous(int initial, int maximum);

    bool isValid() const { return m_object != nullptr; }
    explicit operator bool() const { return isValid(); }
    int error() const { return m_error; }
    const std::u16string& name() const;

    // Takes one count; never returns Abandoned.
    WaitResult wait(int timeoutMs = kInfinite);
    // Adds count (>= 1); false, changing nothing, when that would pass the
    // maximum. previous, when given, receives the count before the release.
    bool release(int count = 1, int* previous = nullptr);
    int maximum() const;

private:
    std::unique_ptr<detail::KernelObject> m_object;
    int m_error = 0;
};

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

} // namespace compat
