// A named (or anonymous) process-shared counting semaphore, as Win32's. A
// movable owner; wait and release are thread-safe.
#pragma once

#include "verdigowin_export.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "compat/win/WaitResult.h"

namespace compat {

namespace detail {
struct KernelObject;
}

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

} // namespace compat
