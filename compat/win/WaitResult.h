// The outcome of a wait on a named mutex or semaphore, and the "no limit" time-out.
#pragma once

namespace compat {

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

} // namespace compat
