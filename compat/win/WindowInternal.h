// Internal pieces shared by the thread queues, the window table and the
// process's window server. Not installed; not part of the library's API.
#pragma once

#include "compat/win/UniqueFd.h"

#include "compat/win/Messages.h"

#include <atomic>
#include <chrono>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace compat::detail {

// One message sent to a window; completed exactly once, from any thread.
struct SentMessage
{
    HWND window = nullptr;
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    std::atomic<bool> done{false};
    LRESULT result = 0;
    bool delivered = false;
    std::function<void(SentMessage&)> onDone;
    std::shared_ptr<void> keepAlive; // data lParam points to (a copied WM_COPYDATA block)
    DWORD senderPid = 0; // the sending process as the kernel reports it; 0: this process

    void complete(LRESULT value, bool ok);
};

// A posted message; an owned one carries the deleter of the record lParam
// points to, run when the message is dropped instead of taken.
struct PostedMessage
{
    MSG msg{};
    PostedDeleter deleter = nullptr;

    void drop() const
    {
        if (deleter)
            deleter(reinterpret_cast<void*>(msg.lParam));
    }
};

struct Timer
{
    HWND window;
    UINT_PTR id;
    UINT periodMs;
    TIMERPROC proc;
    std::chrono::steady_clock::time_point due;
};

// The message queue of one thread. Posting and waking are for any thread;
// serving, peeking, waiting and timers only for the owner thread.
class ThreadQueue
{
public:
    explicit ThreadQueue(DWORD threadId);
    ~ThreadQueue();
    ThreadQueue(const ThreadQueue&) = delete;
    ThreadQueue& operator=(const ThreadQueue&) = delete;

    DWORD threadId() const { return m_threadId; }
    int fd() const { return m_epoll.get(); }

    bool post(const PostedMessage& posted);
    // The first half of post: queues the message and says whether the owner
    // must be woken (wake() then, without any lock held). False when the
    // queue is retired; the caller still owns what the message carries.
    bool enqueue(const PostedMessage& posted, bool* mustWake);
    // Drops the owned messages to window (of message, when not 0) still
    // queued, running their deleters; plain ones to window stay unless
    // message is given.
    void discard(HWND window, UINT message, bool ownedOnly);
    bool pushSent(std::shared_ptr<SentMessage> sent);
    void postQuit(int exitCode);
    void wake();
    void setWakeCallback(std::function<void()> callback);

    // Owner thread only.
    bool serveSent();
    bool peek(MSG* msg, HWND window, UINT filterMin, UINT filterMax, bool remove);
    // The deleter of the owned message the last removing peek returned, when
    // msg is that message; ownership passes to the caller either way.
    PostedDeleter takeDispatchDeleter(const MSG& msg);
    // Waits for the queue (or extraFd, when >= 0) up to timeoutMs (-1: no
    // limit). Returns 1 for the queue, 2 for extraFd, 0 on time-out.
    int wait(int timeoutMs, int extraFd = -1);
    bool hasInput();
    // Clears the readiness of the descriptor; what is queued stays queued.
    void drain();
    UINT_PTR setTimer(HWND window, UINT_PTR id, UINT periodMs, TIMERPROC proc);
    bool killTimer(HWND window, UINT_PTR id);
    void removeWindowTimers(HWND window);
    // The window and id of every window timer set (owner thread).
    std::vector<std::pair<HWND, UINT_PTR>> windowTimers() const;
    // Called when the owner thread ends: pending sends fail, posts are refused.
    void retire();

private:
    void assertOwner() const;
    void armTimer();
    bool takePosted(MSG* msg, HWND window, UINT filterMin, UINT filterMax, bool remove);

    const DWORD m_threadId;
    compat::UniqueFd m_epoll;
    compat::UniqueFd m_event;
    compat::UniqueFd m_timerFd;
    std::mutex m_mutex;
    bool m_alive = true;
    bool m_signalled = false; // the event descriptor was written since the last drain
    std::deque<PostedMessage> m_posted;
    PostedMessage m_taken; // owner thread only: the owned message last removed
    std::deque<std::shared_ptr<SentMessage>> m_sent;
    bool m_quit = false;
    int m_quitCode = 0;
    std::shared_ptr<std::function<void()>> m_wakeCallback;
    std::vector<Timer> m_timers; // owner thread only
    bool m_timerArmed = false; // owner thread only: the descriptor may still be readable
    UINT_PTR m_nextTimerId = 1;
};

std::shared_ptr<ThreadQueue> currentQueue();
std::shared_ptr<ThreadQueue> findQueue(DWORD threadId);

// Window table of this process.
struct WindowInfo
{
    DWORD threadId = 0;
    std::shared_ptr<ThreadQueue> queue;
    std::shared_ptr<WindowProc> proc;
    std::u16string className;
    std::u16string title;
    bool topLevel = true;
    std::uint64_t serial = 0;
};

std::optional<WindowInfo> localWindow(DWORD id);
// Posts to a window of this process; nullopt when it is not one. On false or
// nullopt the caller still owns what the message carries.
std::optional<bool> postToLocalWindow(DWORD id, const PostedMessage& posted);
void destroyThreadWindows(DWORD threadId);
// Sets the process sendingProcessId() reports for as long as it lives
// (0: this process).
class SenderScope
{
public:
    explicit SenderScope(DWORD senderPid);
    ~SenderScope();
    SenderScope(const SenderScope&) = delete;
    SenderScope& operator=(const SenderScope&) = delete;

private:
    DWORD m_outer;
};

// Runs the window's procedure on the calling thread (which must own it).
bool callWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
// Local top-level window matching the names (null: any); first by creation.
HWND findLocalWindow(const std::u16string* className, const std::u16string* title);
HWND localMainWindow();
// Routes a send to a window of this process from the calling thread;
// nullopt when the window is not one of this process.
std::optional<bool> localSend(HWND window, UINT message, WPARAM wParam, LPARAM lParam, int timeoutMs, LRESULT* result);
// Waits until sent is done, serving sends to the calling thread meanwhile.
bool waitSent(SentMessage& sent, int timeoutMs);

// The process's window server: a local socket in the runtime folder.
constexpr DWORD kSlotShift = 20;
constexpr DWORD kCounterMask = (1u << kSlotShift) - 1;
constexpr DWORD kMaxSlot = 0xFFF;

// Our slot number (1..kMaxSlot), registering when needed; 0 when the
// namespace is not usable (windows then work inside the process only).
DWORD ensureServer();

struct RemoteWindow
{
    DWORD threadId = 0;
    DWORD processId = 0;
    std::u16string title;
};

bool remoteSend(DWORD id, UINT message, WPARAM wParam, LPARAM lParam, int timeoutMs, LRESULT* result);
bool remotePost(DWORD id, UINT message, WPARAM wParam, LPARAM lParam);
std::optional<RemoteWindow> remoteQuery(DWORD id);
HWND remoteFind(const std::u16string* className, const std::u16string* title);
HWND remoteMainWindow(pid_t pid);

int toPollTimeout(std::chrono::steady_clock::time_point deadline, bool limited);

} // namespace compat::detail
