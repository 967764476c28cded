/*
 * Keeps the process's table of windows, keyed by 32-bit id, and builds the window calls on it:
 * creating, destroying, finding, naming, sending and posting. Sends, posts and queries look in the
 * table first and turn to the window server's remote functions when the id is not there. A send to
 * a window of the calling thread runs its procedure directly; one to another thread goes through
 * that thread's queue. One mutex guards the table, and window procedures run after it is released,
 * because they may call back into these functions.
 */
#include "compat/win/WindowInternal.h"

#include <cassert>
#include <cstdint>
#include <map>
#include <random>

namespace compat {

namespace detail {

namespace {

// nextCounter stays 0 until the first window picks a random start. Ids therefore say nothing about
// age, and nextSerial records the order of creation instead.
struct WindowTable
{
    std::mutex mutex;
    std::map<DWORD, WindowInfo> windows;
    DWORD nextCounter = 0;
    std::uint64_t nextSerial = 1;
};

WindowTable& table()
{
    static WindowTable instance;
    return instance;
}

// A null name matches any window, an empty one just windows whose name is empty.
bool sameName(const std::u16string* wanted, const std::u16string& actual)
{
    return !wanted || *wanted == actual;
}

std::optional<std::u16string> optionalText(const char16_t* text)
{
    if (!text)
        return std::nullopt;
    return std::u16string(text);
}

// Runs a procedure taken out of the table, outside its lock.
bool runWindowProc(
    const std::shared_ptr<WindowProc>& proc, HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    // The caller's shared_ptr keeps the procedure alive even if it destroys its own window while
    // running. On false *result is untouched.
    if (!proc || !*proc)
        return false;
    *result = (*proc)(window, message, wParam, lParam);
    return true;
}

} // namespace

std::optional<WindowInfo> localWindow(DWORD id)
{
    auto& t = table();
    std::lock_guard lock(t.mutex);
    auto it = t.windows.find(id);
    if (it == t.windows.end())
        return std::nullopt;
    // A copy, so it can be used without the lock. It may be out of date at once, but its
    // shared_ptr keeps the queue valid.
    return it->second;
}

// Only removes the entries: no WM_DESTROY is sent and no queued message is discarded.
void destroyThreadWindows(DWORD threadId)
{
    auto& t = table();
    std::lock_guard lock(t.mutex);
    std::erase_if(t.windows, [&](const auto& entry) { return entry.second.threadId == threadId; });
}

std::optional<bool> postToLocalWindow(DWORD id, const PostedMessage& posted)
{
    std::shared_ptr<ThreadQueue> queue;
    bool mustWake = false;
    bool queued = false;
    {
        // Queued under the table's lock: a DestroyWindow either comes after
        // the message is in its thread's queue, where the window's owner can
        // still take it (and free what it carries), or before, and then the
        // post fails and the sender keeps what it sent.
        auto& t = table();
        std::lock_guard lock(t.mutex);
        auto it = t.windows.find(id);
        if (it == t.windows.end())
            return std::nullopt;
        queue = it->second.queue;
        queued = queue->enqueue(posted, &mustWake);
    }
    // The copied shared_ptr keeps the queue alive here, although the window may be gone by now.
    if (mustWake)
        queue->wake();
    return queued;
}

bool callWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    // Only the procedure is taken out of the table: this runs for every
    // message dispatched, so no copy of the names.
    std::shared_ptr<WindowProc> proc;
    {
        auto& t = table();
        std::lock_guard lock(t.mutex);
        auto it = t.windows.find(handleId(window));
        // Refuses a window of another thread, so a procedure runs on its owner thread alone.
        if (it == t.windows.end() || it->second.threadId != currentThreadId())
            return false;
        proc = it->second.proc;
    }
    return runWindowProc(proc, window, message, wParam, lParam, result);
}

HWND findLocalWindow(const std::u16string* className, const std::u16string* title)
{
    auto& t = table();
    std::lock_guard lock(t.mutex);
    const WindowInfo* best = nullptr;
    DWORD bestId = 0;
    for (const auto& [id, info] : t.windows) {
        if (!info.topLevel || !sameName(className, info.className) || !sameName(title, info.title))
            continue;
        // The map is ordered by id, so age is compared by serial: of serials 7 and 3 the window
        // with 3 wins, wherever its id sorts. With no match bestId stays 0 and the result is a
        // null handle.
        if (!best || info.serial < best->serial) {
            best = &info;
            bestId = id;
        }
    }
    return handleFromId(bestId);
}

HWND localMainWindow()
{
    auto& t = table();
    std::lock_guard lock(t.mutex);
    const WindowInfo* best = nullptr;
    DWORD bestId = 0;
    for (const auto& [id, info] : t.windows) {
        // The oldest top-level window with a title counts as the main one; untitled windows are
        // skipped.
        if (info.topLevel && !info.title.empty() && (!best || info.serial < best->serial)) {
            best = &info;
            bestId = id;
        }
    }
    return handleFromId(bestId);
}

std::optional<bool> localSend(HWND window, UINT message, WPARAM wParam, LPARAM lParam, int timeoutMs, LRESULT* result)
{
    // One look at the table for what the send needs: the procedure for a
    // window of this thread, the queue for another's. Every idle round sends
    // to each shown window, so no copy of the names either.
    std::shared_ptr<WindowProc> proc;
    std::shared_ptr<ThreadQueue> owner;
    {
        auto& t = table();
        std::lock_guard lock(t.mutex);
        auto it = t.windows.find(handleId(window));
        if (it == t.windows.end())
            return std::nullopt;
        if (it->second.threadId == currentThreadId())
            proc = it->second.proc;
        else
            owner = it->second.queue;
    }
    // No queue was taken, so the window belongs to this thread. Queuing the message would make the
    // thread wait for itself.
    if (!owner) {
        SenderScope sender(0);
        return runWindowProc(proc, window, message, wParam, lParam, result);
    }
    // Shared, not on the stack: after a time-out this function returns while the owner's queue may
    // still hold the message.
    auto sent = std::make_shared<SentMessage>();
    sent->window = window;
    sent->message = message;
    sent->wParam = wParam;
    sent->lParam = lParam;
    // Wakes the sender, which waits on its own queue. The weak pointer allows for a sending thread
    // that gave up and ended before the message was completed.
    sent->onDone = [waiter = std::weak_ptr<ThreadQueue>(currentQueue())](SentMessage&) {
        if (auto queue = waiter.lock())
            queue->wake();
    };
    if (!owner->pushSent(sent))
        return false;
    // A message can be done without having been delivered, for instance when the owner thread
    // ends; that counts as failure.
    if (!waitSent(*sent, timeoutMs) || !sent->delivered)
        return false;
    *result = sent->result;
    return true;
}

} // namespace detail

DWORD handleId(HWND window)
{
    // Keeps the low 32 bits, which hold the whole id for handles made by handleFromId. Id 0 and
    // the null handle stand for each other.
    return static_cast<DWORD>(reinterpret_cast<std::uintptr_t>(window));
}

HWND handleFromId(DWORD id)
{
    return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(id));
}

HWND createWindow(std::u16string_view className, std::u16string_view title, WindowProc proc, HWND owner)
{
    using namespace detail;
    // Must come before the table is locked: ensureServer may join the server thread, and that
    // thread may be waiting for the table's lock to answer a request.
    const DWORD slot = ensureServer();
    auto queue = currentQueue();
    auto& t = table();
    DWORD id = 0;
    {
        std::lock_guard lock(t.mutex);
        if (t.nextCounter == 0)
            t.nextCounter = std::random_device{}() & kCounterMask;
        // Ids of a slot are reused by later processes: start anywhere and skip
        // live ones, so a stale handle rarely names a new window.
        for (DWORD tries = 0; tries < kCounterMask && id == 0; ++tries) {
            // Slot 3 and counter 5 give 0x00300005. Counter 0 is skipped, as with slot 0 it would
            // make the id of the null handle. Once each counter has been tried without success,
            // creation fails.
            const DWORD counter = t.nextCounter++ & kCounterMask;
            const DWORD candidate = (slot << kSlotShift) | counter;
            if (counter != 0 && !t.windows.contains(candidate))
                id = candidate;
        }
        if (id == 0)
            return nullptr;
        WindowInfo info;
        info.threadId = currentThreadId();
        info.queue = queue;
        info.proc = std::make_shared<WindowProc>(std::move(proc));
        info.className = className;
        info.title = title;
        // The owner is not stored; it just decides whether searches can find the window.
        info.topLevel = owner == nullptr;
        info.serial = t.nextSerial++;
        [[maybe_unused]] const bool added = t.windows.emplace(id, std::move(info)).second;
        assert(added); // an id in use would give one window's messages to another
    }
    HWND window = handleFromId(id);
    LRESULT ignored = 0;
    // Runs after the lock is released, since callWindowProc takes it again. What the procedure
    // returns for WM_CREATE does not stop the creation.
    callWindowProc(window, WM_CREATE, 0, 0, &ignored);
    return window;
}

HWND findProcessMainWindow(pid_t pid)
{
    // The remote search leaves out our own slot, so this process must be handled here.
    if (static_cast<DWORD>(pid) == currentProcessId())
        return detail::localMainWindow();
    return detail::remoteMainWindow(pid);
}

} // namespace compat

using namespace compat;

BOOL DestroyWindow(HWND window)
{
    auto info = detail::localWindow(handleId(window));
    // Only the owner thread may destroy a window. The copied info also keeps the queue at hand
    // after the entry is erased.
    if (!info || info->threadId != currentThreadId())
        return FALSE;
    LRESULT ignored = 0;
    // Sent while the window is still in the table, so the procedure can go on using the handle.
    // Timers and the entry go afterwards.
    detail::callWindowProc(window, WM_DESTROY, 0, 0, &ignored);
    info->queue->removeWindowTimers(window);
    {
        auto& t = detail::table();
        std::lock_guard lock(t.mutex);
        // Only the owner thread removes its windows, and it is here.
        [[maybe_unused]] const auto erased = t.windows.erase(handleId(window));
        assert(erased == 1);
    }
    // Posts that got in before the erase are queued by now; later ones fail
    // and their senders keep what they sent. Plain messages stay for the
    // owner to drain; owned records are freed here.
    info->queue->discard(window, 0, true);
    return TRUE;
}

BOOL IsWindow(HWND window)
{
    if (!window)
        return FALSE;
    if (detail::localWindow(handleId(window)))
        return TRUE;
    // A window of another process counts only if that process answers in time, so this call can
    // block for a while.
    return detail::remoteQuery(handleId(window)) ? TRUE : FALSE;
}

UINT RegisterWindowMessage(const char16_t* name)
{
    if (!name || !*name)
        return 0;
    // FNV-1a of the name folded into the registered range: no table to
    // share between processes, and the few names the suite uses differ.
    std::uint32_t hash = 2166136261u;
    for (const char16_t* c = name; *c; ++c) {
        // Mixes in whole 16-bit units, and the multiplication wraps modulo 2^32 by design.
        // Processes get the same number as long as they hash the same units; upper and lower case
        // differ.
        hash ^= static_cast<std::uint32_t>(*c);
        hash *= 16777619u;
    }
    // The remainder is at most 0x3FFF, so results run from 0xC000 to 0xFFFF and cannot be mistaken
    // for the 0 that reports a missing name.
    return 0xC000u + (hash % 0x4000u);
}

namespace compat {

UINT raiseMessage()
{
    static const UINT message = ::RegisterWindowMessage(u"VX_RAISE_WINDOW");
    return message;
}

BOOL raiseWindow(HWND window)
{
    // The null test matters: PostMessage with a null window would post to the calling thread
    // instead.
    return window ? ::PostMessage(window, raiseMessage(), 0, 0) : FALSE;
}

} // namespace compat

HWND FindWindow(const char16_t* className, const char16_t* title)
{
    auto cls = detail::optionalText(className);
    auto text = detail::optionalText(title);
    // Null pointers carry "any" on to the search, while an empty string stays a name to compare.
    const std::u16string* clsPtr = cls ? &*cls : nullptr;
    const std::u16string* textPtr = text ? &*text : nullptr;
    if (HWND local = detail::findLocalWindow(clsPtr, textPtr))
        return local;
    return detail::remoteFind(clsPtr, textPtr);
}

int GetWindowText(HWND window, char16_t* buffer, int size)
{
    if (!buffer || size <= 0)
        return 0;
    std::u16string title;
    if (auto info = detail::localWindow(handleId(window)))
        title = info->title;
    else if (auto remote = window ? detail::remoteQuery(handleId(window)) : std::nullopt)
        title = remote->title;
    // size includes the terminator: with size 5, a title of 12 units is cut to 4 and a 0. An
    // unknown window gives an empty string and 0.
    const std::size_t count = std::min<std::size_t>(title.size(), static_cast<std::size_t>(size - 1));
    title.copy(buffer, count);
    buffer[count] = 0;
    return static_cast<int>(count);
}

BOOL SetWindowText(HWND window, const char16_t* text)
{
    auto& t = detail::table();
    // Changes windows of this process only, from any of its threads; a null text clears the title.
    std::lock_guard lock(t.mutex);
    auto it = t.windows.find(handleId(window));
    if (it == t.windows.end())
        return FALSE;
    it->second.title = text ? std::u16string(text) : std::u16string();
    return TRUE;
}

DWORD GetWindowThreadProcessId(HWND window, DWORD* pid)
{
    DWORD thread = 0;
    DWORD process = 0;
    if (auto info = detail::localWindow(handleId(window))) {
        thread = info->threadId;
        process = currentProcessId();
    } else if (auto remote = window ? detail::remoteQuery(handleId(window)) : std::nullopt) {
        thread = remote->threadId;
        process = remote->processId;
    }
    // Both values are 0 for a window that was not found, and *pid is overwritten in that case too.
    if (pid)
        *pid = process;
    return thread;
}

LRESULT SendMessageTimeout(
    HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT, UINT timeoutMs, DWORD_PTR* result)
{
    LRESULT value = 0;
    // INFINITE becomes -1, meaning no limit. Other values are capped at the largest int, as
    // 0x80000000 would otherwise turn negative and wait for ever.
    const int limit = timeoutMs == INFINITE ? -1 : static_cast<int>(std::min<UINT>(timeoutMs, 0x7FFFFFFF));
    bool ok = false;
    if (!window)
        ok = false;
    else if (auto local = detail::localSend(window, message, wParam, lParam, limit, &value))
        ok = *local;
    else
        ok = detail::remoteSend(handleId(window), message, wParam, lParam, limit, &value);
    if (ok && result)
        *result = static_cast<DWORD_PTR>(value);
    return ok ? 1 : 0;
}

LRESULT SendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    DWORD_PTR result = 0;
    SendMessageTimeout(window, message, wParam, lParam, SMTO_NORMAL, INFINITE, &result);
    // A failed send gives 0, which looks the same as a procedure returning 0; callers who must
    // know use SendMessageTimeout.
    return static_cast<LRESULT>(result);
}

BOOL PostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // The sender does not wait for a posted message, so the data lParam points to could be gone
    // before it is read.
    if (message == WM_COPYDATA)
        return FALSE;
    if (!window)
        return PostThreadMessage(currentThreadId(), message, wParam, lParam);
    if (auto posted
        = detail::postToLocalWindow(handleId(window), {MSG{window, message, wParam, lParam, tickCount(), {0, 0}}}))
        return *posted ? TRUE : FALSE;
    return detail::remotePost(handleId(window), message, wParam, lParam) ? TRUE : FALSE;
}

// Takes over the record whatever the outcome: on failure the deleter, if there is one, has already
// run when this returns, so the caller must not touch the record again. It is not passed to other
// processes, where the pointer would mean nothing.
BOOL compat::postOwnedMessage(HWND window, UINT message, WPARAM wParam, void* record, PostedDeleter deleter)
{
    const detail::PostedMessage posted{
        MSG{window, message, wParam, reinterpret_cast<LPARAM>(record), tickCount(), {0, 0}}, deleter};
    if (window && message != WM_COPYDATA) {
        if (auto queued = detail::postToLocalWindow(handleId(window), posted); queued && *queued)
            return TRUE;
    }
    posted.drop();
    return FALSE;
}

void compat::discardPostedMessages(HWND window, UINT message)
{
    // ThreadQueue::discard takes message 0 as "any message", so 0 is refused here to avoid
    // emptying more than one kind.
    if (!window || message == 0)
        return;
    if (auto info = detail::localWindow(handleId(window)))
        info->queue->discard(window, message, false);
}

LRESULT DefWindowProc(HWND window, UINT message, WPARAM, LPARAM)
{
    // Closing destroys the window by default; a procedure that wants to keep it open must handle
    // WM_CLOSE itself. Other messages do nothing and give 0.
    if (message == WM_CLOSE)
        DestroyWindow(window);
    return 0;
}
