/*
 * Runs functions on short-lived threads, calls functions whose argument count is known only at run
 * time, and sends byte blocks to windows. The call by library name finds its export and then goes
 * through the call by address, where the number of collected values picks the signature. Posting
 * is sending from a detached thread. Such a thread can outlive the call that started it, so it
 * captures what it needs by value.
 */
#include "sdk/ThreadCalls.h"

#include "compat/win/Messages.h"
#include "compat/win/Process.h"
#include "compat/win/SharedLibrary.h"
#include "compat/win/TextCodec.h"
#include "compat/win/Waitable.h"
#include "sdk/CxPtrList.h"
#include "sdk/MsgWaits.h"

#include <array>
#include <thread>
#include <vector>

namespace {

// Must equal the highest case in callWith, whose default returns 0 without calling anything.
constexpr std::size_t kMaxArguments = 10;

using A = DWORD;

DWORD callWith(void* function, const std::vector<DWORD>& a)
{
    // One exact signature per count, so the call matches what the callee takes.
    switch (a.size()) {
    case 0:
        return reinterpret_cast<A (*)()>(function)();
    case 1:
        return reinterpret_cast<A (*)(A)>(function)(a[0]);
    case 2:
        return reinterpret_cast<A (*)(A, A)>(function)(a[0], a[1]);
    case 3:
        return reinterpret_cast<A (*)(A, A, A)>(function)(a[0], a[1], a[2]);
    case 4:
        return reinterpret_cast<A (*)(A, A, A, A)>(function)(a[0], a[1], a[2], a[3]);
    case 5:
        return reinterpret_cast<A (*)(A, A, A, A, A)>(function)(a[0], a[1], a[2], a[3], a[4]);
    case 6:
        return reinterpret_cast<A (*)(A, A, A, A, A, A)>(function)(a[0], a[1], a[2], a[3], a[4], a[5]);
    case 7:
        return reinterpret_cast<A (*)(A, A, A, A, A, A, A)>(function)(a[0], a[1], a[2], a[3], a[4], a[5], a[6]);
    case 8:
        return reinterpret_cast<A (*)(A, A, A, A, A, A, A, A)>(function)(
            a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7]);
    case 9:
        return reinterpret_cast<A (*)(A, A, A, A, A, A, A, A, A)>(function)(
            a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8]);
    case 10:
        return reinterpret_cast<A (*)(A, A, A, A, A, A, A, A, A, A)>(function)(
            a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9]);
    default:
        return 0;
    }
}

} // namespace

int GetLowerPriority(int priority)
{
    if (priority >= 15)
        return 2;
    if (priority >= 2)
        return 1;
    if (priority == 1)
        return 0;
    if (priority == 0)
        return -1;
    if (priority == -1)
        return -2;
    // Values above -2 have returned by now, so this covers -2 to -15, and -15 stays as it is.
    if (priority >= -15)
        return -15;
    return priority;
}

int GetLowerPriority()
{
    return GetLowerPriority(compat::currentThreadPriority());
}

DWORD ThreadFunCall(
    CX_THREAD_FUNCTION function, LONG argument, DWORD delay, DWORD wait, std::unique_ptr<compat::Thread>* thread)
{
    // Read on the calling thread, because inside the worker it would be the worker's own priority.
    const int priority = GetLowerPriority();
    auto worker = std::make_unique<compat::Thread>([function, argument, delay, priority] {
        compat::setCurrentThreadPriority(priority);
        // The delay is slept on the worker and so uses up the caller's wait: a delay of 500 with a
        // wait of 300 times out before function has begun.
        if (delay)
            std::this_thread::sleep_for(std::chrono::milliseconds(delay));
        if (function)
            function(argument);
    });
    if (!worker->started())
        return WAIT_FAILED;
    if (wait == 0) {
        // Destroying an attached thread waits for its function, so without a taker it must be
        // detached or this call would block.
        if (thread)
            *thread = std::move(worker);
        else
            worker->detach();
        return 0;
    }
    const DWORD result = ProcMsgWaitForSingleObject(worker.get(), wait);
    // Without the detach, the worker's destructor would hold the caller beyond the time-out until
    // function returned.
    if (result != WAIT_OBJECT_0)
        worker->detach();
    return result;
}

DWORD CallDLLFunction(void* function, CxPtrList* arguments)
{
    if (!function)
        return 0;
    std::vector<DWORD> values;
    if (arguments) {
        if (static_cast<std::size_t>(arguments->GetCount()) > kMaxArguments)
            return 0;
        // Walks from tail to head, so a list of 1, 2, 3 calls function(3, 2, 1).
        POSITION at = arguments->GetTailPosition();
        while (at) {
            void* element = static_cast<const CxPtrList*>(arguments)->GetPrev(at);
            // Elements are numbers stored as pointers. Only the low 32 bits are passed on, so a
            // wider address does not survive.
            values.push_back(static_cast<DWORD>(reinterpret_cast<std::uintptr_t>(element)));
        }
    }
    return callWith(function, values);
}

DWORD CallDLLFunction(const char16_t* library, const char* name, CxPtrList* arguments)
{
    if (!library || !name)
        return 0;
    const std::string file = compat::utf16ToUtf8(library);
    // A bare file name of the program folder only: callers pass names, and a
    // path here would load code from anywhere.
    if (file.empty() || file.find('/') != std::string::npos || file == "." || file == "..")
        return 0;
    const std::string path = (compat::programFolder() / file).string();
    const compat::SharedLibrary loaded = compat::SharedLibrary::open(path);
    if (!loaded)
        return 0;
    void* function = loaded.symbol(name);
    // The call is finished while loaded is still in scope. A 0 may also be the function's own
    // answer, so callers cannot tell it from a failed load.
    return function ? CallDLLFunction(function, arguments) : 0;
}

LRESULT SendDataMessage(HWND sender, HWND target, DWORD tag, const void* data, DWORD size)
{
    if (size && !data)
        return 0;
    // The block lives on this stack frame and points at the caller's bytes, so the receiver may
    // use it only while handling the message and must copy what it keeps.
    COPYDATASTRUCT cds{tag, size, const_cast<void*>(data)};
    return SendMessage(target, WM_COPYDATA, reinterpret_cast<WPARAM>(sender), reinterpret_cast<LPARAM>(&cds));
}

int PostDataMessage(HWND sender, HWND target, DWORD tag, const void* data, DWORD size)
{
    if (size && !data)
        return 0;
    // Copied before the thread starts, because the caller may free its buffer once this returns.
    // Null data with size 0 makes an empty range.
    std::vector<std::uint8_t> copy(
        static_cast<const std::uint8_t*>(data), static_cast<const std::uint8_t*>(data) + (data ? size : 0));
    compat::Thread sender_([sender, target, tag, copy = std::move(copy)] {
        SendDataMessage(sender, target, tag, copy.empty() ? nullptr : copy.data(), static_cast<DWORD>(copy.size()));
    });
    if (!sender_.started())
        return 0;
    sender_.detach();
    // Says only that the thread started; the target's answer is dropped.
    return 1;
}
