/*
 * Gives each thread a message queue made of posted messages, sent messages, a quit flag and
 * timers, with one epoll descriptor to wait on. Other threads find a queue by thread id, add to it
 * under m_mutex and signal its eventfd. The owner's peek runs sent messages itself and then
 * returns a posted message, the quit or a due timer, in that order. Timers and m_taken are touched
 * without the lock, so they belong to the owner alone. When the thread ends, its windows go first,
 * then the queue is retired, which releases senders still waiting for an answer.
 */
#include "compat/win/WindowInternal.h"

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <ctime>
#include <map>
#include <poll.h>
#include <pthread.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <sys/timerfd.h>
#include <unistd.h>
#include <utility>

namespace compat {

namespace detail {

namespace {

using Clock = std::chrono::steady_clock;

std::mutex& registryMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Weak entries let a lookup find a queue without keeping it alive after its thread is gone.
std::map<DWORD, std::weak_ptr<ThreadQueue>>& registry()
{
    static std::map<DWORD, std::weak_ptr<ThreadQueue>> queues;
    return queues;
}

// This is a depth, not a flag: a window procedure that sends and waits can serve further messages
// before it returns.
thread_local int t_inSend = 0;
// Zero stands for the process itself; see sendingProcessId.
thread_local DWORD t_senderPid = 0;

// Makes the calling thread's queue on first use and retires it when the
// thread ends, taking the thread's windows with it.
struct QueueHolder
{
    std::shared_ptr<ThreadQueue> queue;

    // Windows are destroyed while the queue still works, since their procedures may post or send.
    // A thread that finds the queue between retire and erase is turned away, because retire has
    // already marked it dead.
    ~QueueHolder()
    {
        if (!queue)
            return;
        destroyThreadWindows(queue->threadId());
        queue->retire();
        std::lock_guard lock(registryMutex());
        registry().erase(queue->threadId());
    }
};

thread_local QueueHolder t_holder;

bool inFilter(UINT message, UINT filterMin, UINT filterMax)
{
    // A range of 0 to 0 means no filter; otherwise both ends are included.
    if (filterMin == 0 && filterMax == 0)
        return true;
    return message >= filterMin && message <= filterMax;
}

} // namespace

SenderScope::SenderScope(DWORD senderPid)
    : m_outer(t_senderPid)
{
    t_senderPid = senderPid;
}

SenderScope::~SenderScope()
{
    t_senderPid = m_outer;
}

// The result must be stored before done, whose release store publishes it to a waiter that reads
// done with acquire. The callback is moved out beforehand because the waiter may carry on as soon
// as done is true.
void SentMessage::complete(LRESULT value, bool ok)
{
    result = value;
    delivered = ok;
    auto callback = std::move(onDone);
    done.store(true, std::memory_order_release);
    if (callback)
        callback(*this);
}

ThreadQueue::ThreadQueue(DWORD threadId)
    : m_threadId(threadId)
{
    // The eventfd and the timerfd both sit in the epoll set, so one descriptor becomes readable
    // for messages and timers alike. Both are non-blocking, which lets drain read them when
    // nothing has arrived.
    m_epoll.reset(epoll_create1(EPOLL_CLOEXEC));
    m_event.reset(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    m_timerFd.reset(timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK));
    for (int fd : {m_event.get(), m_timerFd.get()}) {
        epoll_event ev{};
        ev.events = EPOLLIN;
        ev.data.fd = fd;
        epoll_ctl(m_epoll.get(), EPOLL_CTL_ADD, fd, &ev);
    }
}

ThreadQueue::~ThreadQueue() = default;

void ThreadQueue::assertOwner() const
{
    // Timers, the taken message and the procedures' thread are the owner's
    // alone; from another thread they would be changed unlocked.
    assert(currentThreadId() == m_threadId);
}

void ThreadQueue::wake()
{
    {
        std::lock_guard lock(m_mutex);
        m_signalled = true;
    }
    const std::uint64_t one = 1;
    [[maybe_unused]] auto written = ::write(m_event.get(), &one, sizeof one);
    // The callback is copied under the lock and run outside it. It may thus call into the queue,
    // and a replacement made meanwhile cannot destroy the function while it runs.
    std::shared_ptr<std::function<void()>> callback;
    {
        std::lock_guard lock(m_mutex);
        callback = m_wakeCallback;
    }
    if (callback && *callback)
        (*callback)();
}

void ThreadQueue::setWakeCallback(std::function<void()> callback)
{
    std::lock_guard lock(m_mutex);
    m_wakeCallback = std::make_shared<std::function<void()>>(std::move(callback));
}

bool ThreadQueue::enqueue(const PostedMessage& posted, bool* mustWake)
{
    std::lock_guard lock(m_mutex);
    // A retired queue refuses the message without running its deleter.
    if (!m_alive)
        return false;
    // While the descriptor is still signalled the owner will look again
    // anyway (it clears the signal before its last look), so a run of posts
    // costs one wake-up.
    *mustWake = !m_signalled;
    m_posted.push_back(posted);
    return true;
}

bool ThreadQueue::post(const PostedMessage& posted)
{
    bool mustWake = false;
    if (!enqueue(posted, &mustWake))
        return false;
    // wake locks m_mutex itself, so it is called only after enqueue has let go of it.
    if (mustWake)
        wake();
    return true;
}

void ThreadQueue::discard(HWND window, UINT message, bool ownedOnly)
{
    std::vector<PostedMessage> dropped;
    {
        std::lock_guard lock(m_mutex);
        std::erase_if(m_posted, [&](const PostedMessage& p) {
            // Message 0 matches every message of the window; ownedOnly spares those without a
            // deleter.
            if (p.msg.hwnd != window || (message != 0 && p.msg.message != message) || (ownedOnly && !p.deleter))
                return false;
            dropped.push_back(p);
            return true;
        });
    }
    // Deleters run unlocked: a record's destructor may post again.
    for (const auto& p : dropped)
        p.drop();
}

bool ThreadQueue::pushSent(std::shared_ptr<SentMessage> sent)
{
    {
        std::lock_guard lock(m_mutex);
        if (!m_alive)
            return false;
        m_sent.push_back(std::move(sent));
    }
    // Unlike post, this signals every time, since a sender may be blocked on the answer.
    wake();
    return true;
}

// Quit is a flag rather than a queued message, so several calls before it is taken merge into one
// carrying the last exit code.
void ThreadQueue::postQuit(int exitCode)
{
    {
        std::lock_guard lock(m_mutex);
        m_quit = true;
        m_quitCode = exitCode;
    }
    wake();
}

void ThreadQueue::retire()
{
    std::deque<std::shared_ptr<SentMessage>> pending;
    std::deque<PostedMessage> posted;
    {
        std::lock_guard lock(m_mutex);
        // Marking the queue dead and emptying it happen under one lock, so no message can slip in
        // after the swap and be forgotten.
        m_alive = false;
        pending.swap(m_sent);
        posted.swap(m_posted);
        m_wakeCallback.reset();
    }
    // Completing with false ends the wait of blocked senders. This runs unlocked because callbacks
    // and deleters may reach back into queues.
    for (auto& sent : pending)
        sent->complete(0, false);
    for (const auto& p : posted)
        p.drop();
}

// Callers must look at the queues again after this. A post landing between clearing the flag and
// the read has its signal swallowed, but its message is already in m_posted and only that second
// look finds it.
void ThreadQueue::drain()
{
    assertOwner();
    {
        std::lock_guard lock(m_mutex);
        m_signalled = false;
    }
    std::uint64_t value = 0;
    [[maybe_unused]] auto a = ::read(m_event.get(), &value, sizeof value);
    // The timer descriptor is armed only while timers exist (owner thread).
    if (!m_timers.empty() || m_timerArmed) {
        [[maybe_unused]] auto b = ::read(m_timerFd.get(), &value, sizeof value);
        m_timerArmed = !m_timers.empty();
    }
}

bool ThreadQueue::serveSent()
{
    assertOwner();
    bool any = false;
    // Each message is removed before its procedure runs, with the lock released. The procedure may
    // send, wait and enter this loop again, and the nested loop then goes on with the next message
    // instead of repeating this one.
    for (;;) {
        std::shared_ptr<SentMessage> sent;
        {
            std::lock_guard lock(m_mutex);
            if (m_sent.empty())
                return any;
            sent = std::move(m_sent.front());
            m_sent.pop_front();
        }
        any = true;
        LRESULT result = 0;
        ++t_inSend;
        bool ok;
        {
            SenderScope sender(sent->senderPid);
            ok = callWindowProc(sent->window, sent->message, sent->wParam, sent->lParam, &result);
        }
        --t_inSend;
        sent->complete(result, ok);
    }
}

// Takes the oldest match; a null window matches messages of any window. On removal the whole
// record is kept in m_taken, since MSG has no room for the deleter that DispatchMessage may need.
bool ThreadQueue::takePosted(MSG* msg, HWND window, UINT filterMin, UINT filterMax, bool remove)
{
    std::lock_guard lock(m_mutex);
    for (auto it = m_posted.begin(); it != m_posted.end(); ++it) {
        if ((window && it->msg.hwnd != window) || !inFilter(it->msg.message, filterMin, filterMax))
            continue;
        *msg = it->msg;
        if (remove) {
            m_taken = *it;
            m_posted.erase(it);
        }
        return true;
    }
    return false;
}

PostedDeleter ThreadQueue::takeDispatchDeleter(const MSG& msg)
{
    assertOwner();
    // m_taken is emptied whether or not it matches, so a deleter is handed out at most once.
    // Comparing the four fields keeps it from being applied to a different or altered message.
    const PostedMessage taken = std::exchange(m_taken, PostedMessage{});
    if (!taken.deleter || taken.msg.hwnd != msg.hwnd || taken.msg.message != msg.message
        || taken.msg.wParam != msg.wParam || taken.msg.lParam != msg.lParam)
        return nullptr;
    return taken.deleter;
}

bool ThreadQueue::peek(MSG* msg, HWND window, UINT filterMin, UINT filterMax, bool remove)
{
    assertOwner();
    // A run of posted messages is taken without touching the descriptors;
    // they are cleared only once nothing is left, before the last look.
    // An owned message removed before and not dispatched is the remover's.
    if (remove)
        m_taken = PostedMessage{};
    serveSent();
    if (takePosted(msg, window, filterMin, filterMax, remove))
        return true;
    drain();
    serveSent();
    if (takePosted(msg, window, filterMin, filterMax, remove))
        return true;
    {
        std::lock_guard lock(m_mutex);
        // Quit is reported only once no matching posted message is left, and only to a caller that
        // asks for no particular window.
        if (m_quit && !window && inFilter(WM_QUIT, filterMin, filterMax)) {
            *msg = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(m_quitCode), 0, tickCount(), {0, 0}};
            if (remove)
                m_quit = false;
            return true;
        }
    }
    if (!inFilter(WM_TIMER, filterMin, filterMax))
        return false;
    const auto now = Clock::now();
    for (auto& timer : m_timers) {
        if (timer.due > now || (window && timer.window != window))
            continue;
        *msg = MSG{timer.window, WM_TIMER, timer.id, reinterpret_cast<LPARAM>(timer.proc), tickCount(), {0, 0}};
        if (remove) {
            // The next due time counts from now, not from the old due time, so missed ticks merge:
            // a 100 ms timer due at 100 but taken at 350 fires next at 450, not three times in a
            // row.
            timer.due = now + std::chrono::milliseconds(timer.periodMs);
            armTimer();
        }
        return true;
    }
    return false;
}

// Returns 0 on timeout or error, 1 when the queue has a signal and 2 when extraFd is ready, which
// wins if both are. Nothing is consumed, so the caller has to drain after 1 or the next wait
// returns at once.
int ThreadQueue::wait(int timeoutMs, int extraFd)
{
    pollfd fds[2] = {{m_epoll.get(), POLLIN, 0}, {extraFd, POLLIN, 0}};
    const nfds_t count = extraFd >= 0 ? 2 : 1;
    int ready;
    do {
        ready = ::poll(fds, count, timeoutMs);
    } while (ready < 0 && errno == EINTR);
    if (ready <= 0)
        return 0;
    if (count == 2 && (fds[1].revents & (POLLIN | POLLHUP | POLLERR)))
        return 2;
    return 1;
}

// Only looks and removes nothing. Timers are judged by their due time, so the answer does not
// depend on whether the timer descriptor was already read.
bool ThreadQueue::hasInput()
{
    {
        std::lock_guard lock(m_mutex);
        if (!m_posted.empty() || !m_sent.empty() || m_quit)
            return true;
    }
    const auto now = Clock::now();
    return std::any_of(m_timers.begin(), m_timers.end(), [&](const Timer& t) { return t.due <= now; });
}

std::vector<std::pair<HWND, UINT_PTR>> ThreadQueue::windowTimers() const
{
    assertOwner();
    std::vector<std::pair<HWND, UINT_PTR>> timers;
    for (const Timer& timer : m_timers)
        if (timer.window)
            timers.emplace_back(timer.window, timer.id);
    return timers;
}

// Sets the descriptor to expire once, at the earliest due time, so it has to be called after each
// change to m_timers. With no timers next stays zero, which disarms it.
void ThreadQueue::armTimer()
{
    itimerspec next{};
    if (!m_timers.empty()) {
        auto due
            = std::min_element(m_timers.begin(), m_timers.end(), [](auto& a, auto& b) { return a.due < b.due; })->due;
        auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(due - Clock::now()).count();
        // A zero time would disarm the descriptor instead of firing it, so an overdue timer gets 1
        // ns. 2.5 s left becomes 2 seconds and 500000000 nanoseconds.
        left = std::max<long long>(left, 1);
        next.it_value.tv_sec = static_cast<time_t>(left / 1000000000);
        next.it_value.tv_nsec = static_cast<long>(left % 1000000000);
    }
    timerfd_settime(m_timerFd.get(), 0, &next, nullptr);
}

UINT_PTR ThreadQueue::setTimer(HWND window, UINT_PTR id, UINT periodMs, TIMERPROC proc)
{
    assertOwner();
    // Win32 raises periods below 10 ms to 10 ms; so do we, to avoid spinning.
    periodMs = std::max<UINT>(periodMs, 10);
    // A timer without a window keeps its id only if it names an existing one; otherwise a fresh id
    // is picked, skipping 0 and those in use. The caller needs the returned id to kill it.
    if (!window) {
        auto it = std::find_if(m_timers.begin(), m_timers.end(), [&](auto& t) { return !t.window && t.id == id; });
        if (id == 0 || it == m_timers.end()) {
            do {
                id = m_nextTimerId++;
            } while (id == 0
                || std::any_of(m_timers.begin(), m_timers.end(), [&](auto& t) { return !t.window && t.id == id; }));
        }
    }
    const auto due = Clock::now() + std::chrono::milliseconds(periodMs);
    // Setting an existing window and id pair again replaces the timer and restarts its period.
    auto it = std::find_if(m_timers.begin(), m_timers.end(), [&](auto& t) { return t.window == window && t.id == id; });
    if (it != m_timers.end())
        *it = Timer{window, id, periodMs, proc, due};
    else
        m_timers.push_back(Timer{window, id, periodMs, proc, due});
    armTimer();
    return window ? 1 : id;
}

bool ThreadQueue::killTimer(HWND window, UINT_PTR id)
{
    assertOwner();
    auto it = std::find_if(m_timers.begin(), m_timers.end(), [&](auto& t) { return t.window == window && t.id == id; });
    if (it == m_timers.end())
        return false;
    m_timers.erase(it);
    armTimer();
    return true;
}

void ThreadQueue::removeWindowTimers(HWND window)
{
    assertOwner();
    std::erase_if(m_timers, [&](auto& t) { return t.window == window; });
    armTimer();
}

// The first call on a thread creates and registers its queue; until then findQueue returns null
// for that thread.
std::shared_ptr<ThreadQueue> currentQueue()
{
    if (!t_holder.queue) {
        t_holder.queue = std::make_shared<ThreadQueue>(currentThreadId());
        std::lock_guard lock(registryMutex());
        registry()[t_holder.queue->threadId()] = t_holder.queue;
    }
    return t_holder.queue;
}

std::shared_ptr<ThreadQueue> findQueue(DWORD threadId)
{
    std::lock_guard lock(registryMutex());
    auto it = registry().find(threadId);
    return it == registry().end() ? nullptr : it->second.lock();
}

int toPollTimeout(Clock::time_point deadline, bool limited)
{
    if (!limited)
        return -1;
    // Rounding up matters: with 0.4 ms left, truncation would give 0 and waitSent would give up
    // before its deadline.
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return static_cast<int>(std::clamp<long long>(left, 0, 0x7FFFFFFF));
}

// Waits until sent is done or the time runs out; a negative timeout means no limit. Sent messages
// for this thread are served meanwhile, so two threads sending to each other do not block for
// good. The wait ends only on this queue's signal or the timeout, so whoever completes sent must
// wake this queue too.
bool waitSent(SentMessage& sent, int timeoutMs)
{
    auto queue = compat::detail::currentQueue();
    const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
    while (!sent.done.load(std::memory_order_acquire)) {
        queue->serveSent();
        // A procedure just served may itself have completed sent, and waiting then could block
        // with no signal to come.
        if (sent.done.load(std::memory_order_acquire))
            break;
        const int left = toPollTimeout(deadline, timeoutMs >= 0);
        if (timeoutMs >= 0 && left == 0)
            break;
        if (queue->wait(left) == 1)
            queue->drain();
    }
    // The waits above may have swallowed the wake-up of posted messages;
    // signal again so an outside loop watching the descriptor sees them.
    if (queue->hasInput())
        queue->wake();
    return sent.done.load(std::memory_order_acquire);
}

} // namespace detail

using detail::currentQueue;

namespace {

// Asked on every send and dispatch: one system call per thread, not per ask.
thread_local DWORD t_threadId = 0;
// A forked child's only thread has an id of its own.
[[maybe_unused]] const int g_forkReset = ::pthread_atfork(nullptr, nullptr, [] { t_threadId = 0; });

} // namespace

DWORD currentThreadId()
{
    if (t_threadId == 0)
        t_threadId = static_cast<DWORD>(::syscall(SYS_gettid));
    return t_threadId;
}

DWORD currentProcessId()
{
    return static_cast<DWORD>(::getpid());
}

// The 32-bit count wraps to 0 after about 49.7 days, so intervals should be taken by unsigned
// subtraction rather than by comparing two values.
DWORD tickCount()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<DWORD>(
        static_cast<std::uint64_t>(ts.tv_sec) * 1000u + static_cast<std::uint64_t>(ts.tv_nsec) / 1000000u);
}

int threadMessageFd()
{
    return currentQueue()->fd();
}

void setThreadWakeCallback(std::function<void()> callback)
{
    currentQueue()->setWakeCallback(std::move(callback));
}

DWORD sendingProcessId()
{
    return detail::t_senderPid ? detail::t_senderPid : currentProcessId();
}

bool hasPendingInput()
{
    return currentQueue()->hasInput();
}

} // namespace compat

// Fails for a thread that has not yet made its queue. WM_QUIT becomes the quit flag, so it comes
// after posted messages instead of in line with them.
BOOL PostThreadMessage(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto queue = compat::detail::findQueue(threadId);
    if (!queue)
        return FALSE;
    if (message == WM_QUIT) {
        queue->postQuit(static_cast<int>(wParam));
        return TRUE;
    }
    return queue->post({MSG{nullptr, message, wParam, lParam, compat::tickCount(), {0, 0}}}) ? TRUE : FALSE;
}

BOOL PeekMessage(MSG* msg, HWND window, UINT filterMin, UINT filterMax, UINT removeFlags)
{
    if (!msg)
        return FALSE;
    return compat::detail::currentQueue()->peek(msg, window, filterMin, filterMax, (removeFlags & PM_REMOVE) != 0)
        ? TRUE
        : FALSE;
}

// Returns -1 for a null msg, which a loop testing only for nonzero would take as a message.
BOOL GetMessage(MSG* msg, HWND window, UINT filterMin, UINT filterMax)
{
    if (!msg)
        return -1;
    auto queue = compat::detail::currentQueue();
    // A peek that finds nothing has drained the signal, so wait sleeps until something new
    // arrives.
    while (!queue->peek(msg, window, filterMin, filterMax, true))
        queue->wait(-1);
    return msg->message == WM_QUIT ? FALSE : TRUE;
}

LRESULT DispatchMessage(const MSG* msg)
{
    if (!msg)
        return 0;
    // A timer with its own procedure carries it in lParam and bypasses the window procedure.
    if (msg->message == WM_TIMER && msg->lParam) {
        reinterpret_cast<TIMERPROC>(msg->lParam)(msg->hwnd, WM_TIMER, msg->wParam, compat::tickCount());
        return 0;
    }
    LRESULT result = 0;
    // The deleter is fetched before the procedure runs, because a nested message loop inside it
    // would overwrite m_taken. It is used only when the call fails; after a successful call,
    // lParam is the procedure's to release.
    const compat::PostedDeleter deleter = compat::detail::currentQueue()->takeDispatchDeleter(*msg);
    // A message dispatched while a send from another process is being served must not report that
    // process as its sender.
    compat::detail::SenderScope sender(0);
    if (!compat::detail::callWindowProc(msg->hwnd, msg->message, msg->wParam, msg->lParam, &result) && deleter)
        deleter(reinterpret_cast<void*>(msg->lParam));
    return result;
}

BOOL TranslateMessage(const MSG* msg)
{
    // There is no keyboard layer: key messages carry no characters to add.
    return msg && (msg->message == WM_KEYDOWN || msg->message == WM_KEYUP) ? TRUE : FALSE;
}

void PostQuitMessage(int exitCode)
{
    compat::detail::currentQueue()->postQuit(exitCode);
}

BOOL InSendMessage()
{
    return compat::detail::t_inSend > 0 ? TRUE : FALSE;
}

UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT elapseMs, TIMERPROC proc)
{
    if (window) {
        // Timers live unlocked in the queue of the window's thread, so a window of another thread,
        // or an unknown one, gives 0.
        auto info = compat::detail::localWindow(compat::handleId(window));
        if (!info || info->threadId != compat::currentThreadId())
            return 0;
    }
    return compat::detail::currentQueue()->setTimer(window, id, elapseMs, proc);
}

BOOL KillTimer(HWND window, UINT_PTR id)
{
    // Only the calling thread's timers are searched; one set on another thread gives FALSE.
    return compat::detail::currentQueue()->killTimer(window, id) ? TRUE : FALSE;
}

std::vector<std::pair<HWND, UINT_PTR>> WindowTimers()
{
    return compat::detail::currentQueue()->windowTimers();
}
