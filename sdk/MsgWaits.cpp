/*
 * Waits for objects, input or time. The two ProcMsgWait functions share pumpingWait, which waits
 * in short slices and lets ReleaseCPUTime dispatch window messages between them, so the calling
 * thread's windows stay responsive; MsgSleep and KeySleep end early on input but dispatch nothing.
 */
#include "sdk/MsgWaits.h"

#include "compat/win/HostSystem.h"
#include "compat/win/Messages.h"
#include "compat/win/Waitable.h"

#include <span>
#include <thread>

namespace {

constexpr DWORD kSliceMs = 30;
constexpr int kPumpPerSlice = 50;

DWORD pumpingWait(std::span<compat::Waitable* const> objects, bool all, DWORD ms, DWORD divisor)
{
    const bool limited = ms != INFINITE;
    // The limit counts passes, not time: 1000 ms gives 100 passes with divisor 10 and 20 with 50,
    // and 0 ms still makes one pass. Input ends a pass before its 30 ms are over.
    const DWORD slices = limited ? ms / divisor : 0;
    const DWORD input = WAIT_OBJECT_0 + static_cast<DWORD>(objects.size());
    DWORD result = WAIT_TIMEOUT;
    DWORD used = 0;
    do {
        result = compat::msgWaitForObjects(objects, all, kSliceMs);
        if (result == input) {
            // With no objects to wait for, input itself ends the wait and is not dispatched here.
            if (objects.empty())
                return WAIT_OBJECT_0;
            ReleaseCPUTime(kPumpPerSlice, nullptr, nullptr);
        } else if (result != WAIT_TIMEOUT) {
            return result;
        }
        ++used;
    } while (!limited || used < slices);
    return result;
}

} // namespace

void ReleaseCPUTime(int count, HWND, const void*)
{
    for (int i = 0; i < count; ++i) {
        MSG msg;
        if (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessage(&msg);
        }
        std::this_thread::yield();
    }
}

int MsgSleep(DWORD ms)
{
    return compat::msgWaitForObjects({}, false, ms) == WAIT_OBJECT_0 ? 1 : 0;
}

int KeySleep(DWORD ms)
{
    const bool console = compat::standardInputIsTerminal();
    // Only whole steps count: 250 ms waits twice 100, and less than 100 returns 0 at once.
    for (DWORD step = 0; step < ms / 100; ++step) {
        if (console) {
            if (compat::waitForStandardInput(100))
                return 1;
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
    return 0;
}

DWORD ProcMsgWaitForSingleObject(compat::Waitable* handle, DWORD ms)
{
    if (!handle)
        return pumpingWait({}, false, ms, 10);
    compat::Waitable* objects[] = {handle};
    return pumpingWait(objects, false, ms, 10);
}

DWORD ProcMsgWaitForMultipleObjects(DWORD count, compat::Waitable* const* handles, int all, DWORD ms)
{
    if (count && !handles)
        return WAIT_FAILED;
    return pumpingWait(std::span<compat::Waitable* const>(handles, handles ? count : 0), all != 0, ms, 50);
}
