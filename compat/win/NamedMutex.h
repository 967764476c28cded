// A named (or anonymous) process-shared mutex with the Win32 rules. A movable
// owner; wait and release are thread-safe.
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

} // namespace compat
