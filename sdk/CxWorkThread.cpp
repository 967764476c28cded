/*
 * Runs commands one at a time in one of two modes. OpenThread starts a worker thread that takes
 * commands from a queue, can drive a periodic timer and can report progress to a second, event
 * thread. OpenWindow instead ties the object to a hidden window, and commands run as messages on
 * the thread that made it. PostCommand feeds whichever mode is open, and Close ends either.
 * Commands and events are heap objects owned by their queue or message until the receiver deletes
 * them; m_lock guards the open and closing state.
 */
#include "sdk/CxWorkThread.h"

#include "compat/win/HostClock.h"
#include "compat/win/Messages.h"
#include "compat/win/Waitable.h"
#include "sdk/CxMsgQueue.h"
#include "sdk/CxString.h"
#include "sdk/MsgWaits.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <map>
#include <thread>
#include <vector>

namespace {

constexpr DWORD kQueueCapacity = 2048;
// Sent by Close to the hidden window: finish pending commands, then close.
constexpr UINT kCloseNow = CX_WORKTHREAD_MESSAGE + 1;

// Threads that host window-mode workers, and their workers.
struct Registry
{
    // Lock order: STOP_MSG_DISPATCH holds this mutex while PostCommand takes a worker's m_lock.
    // Code that holds an m_lock must therefore not wait for this one, or the two can deadlock.
    std::mutex mutex;
    std::map<DWORD, std::vector<CxWorkThread*>> threads;
};

Registry& registry()
{
    static Registry instance;
    return instance;
}

// Searches every thread's list, since the caller may be on another thread than the one hosting the
// worker. A worker that is not listed changes nothing, so Close and windowCommand may both call
// it.
void unregister(CxWorkThread* worker)
{
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    for (auto it = r.threads.begin(); it != r.threads.end(); ++it) {
        auto& workers = it->second;
        if (std::erase(workers, worker) && workers.empty()) {
            // Erasing the entry invalidates it, so the loop must end here.
            r.threads.erase(it);
            return;
        }
    }
}

SYSTEMTIME localTime()
{
    compat::CalendarTime now;
    compat::localNow(now);
    // SYSTEMTIME puts the weekday between month and day, so the order of these initialisers
    // matters.
    return SYSTEMTIME{static_cast<WORD>(now.year), static_cast<WORD>(now.month), static_cast<WORD>(now.weekday),
        static_cast<WORD>(now.day), static_cast<WORD>(now.hour), static_cast<WORD>(now.minute),
        static_cast<WORD>(now.second), static_cast<WORD>(now.millisecond)};
}

void seedRandom()
{
    std::srand(static_cast<unsigned>(std::time(nullptr)) * compat::currentThreadId());
}

// Inserts at the tail; a full queue gets one more try after 50 ms.
bool insertWithRetry(CxMsgQueue* queue, void* item, DWORD size)
{
    if (queue->InsertMessage(item, size, 0, nullptr) >= 0)
        return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // On false the item still belongs to the caller, who must delete it.
    return queue->InsertMessage(item, size, 0, nullptr) >= 0;
}

void releaseCommands(CxMsgQueue* queue)
{
    // The zero timeout makes this end as soon as the queue is empty. Everything in the queue must
    // be a _CX_THREAD_COMMAND_ made with new.
    while (void* left = queue->GetMessageW(0, nullptr, 1))
        delete static_cast<_CX_THREAD_COMMAND_*>(left);
}

} // namespace

CxWorkThread::CxWorkThread()
    : CxWorkThread(nullptr, nullptr, nullptr, nullptr)
{ }

CxWorkThread::CxWorkThread(
    void* user, CX_THREAD_COMMAND_PROC onCommand, CX_THREAD_EVENT_PROC onEvent, CX_THREAD_TIMER_PROC onTimer)
    : m_resume(std::make_unique<compat::Event>(true, true))
    , m_user(user)
    , m_onCommand(onCommand)
    , m_onEvent(onEvent)
    , m_onTimer(onTimer)
{ }

CxWorkThread::~CxWorkThread()
{
    // Handlers are virtual: a derived class should Close in its own
    // destructor; this one still stops what is running.
    Close();
}

HWND CxWorkThread::GetWindow() const
{
    std::lock_guard lock(m_lock);
    return m_window;
}

void CxWorkThread::OnProcess(_CX_THREAD_COMMAND_*) { }

void CxWorkThread::OnEvent(_CX_THREAD_EVENT_*) { }

void CxWorkThread::OnTimeInterval() { }

void CxWorkThread::dispatch(_CX_THREAD_COMMAND_* command)
{
    // A callback replaces the virtual handler; the two are never both called.
    if (m_onCommand)
        m_onCommand(m_user, command);
    else
        OnProcess(command);
}

// Returns 0 when either mode is already open, and the caller then keeps its queue. Past that check
// the object owns a passed queue: a failed start deletes it here, otherwise Close does.
int CxWorkThread::OpenThread(CxMsgQueue* queue, int eventThread, int priority)
{
    compat::Thread* worker = nullptr;
    {
        std::lock_guard lock(m_lock);
        if (m_worker || m_window)
            return 0;
        m_eventThreadSwitch = eventThread;
        m_priority = priority;
        m_commands = queue ? queue : new CxMsgQueue(kQueueCapacity, 0);
        m_closing = false;
        m_suspended = false;
        m_resume->set();
        // Queued before the thread exists, so the open command is ahead of anything sent through
        // PostCommand, which waits for m_lock.
        auto* open = new _CX_THREAD_COMMAND_{CX_THREAD_OPEN, nullptr, 0};
        if (!insertWithRetry(m_commands, open, sizeof *open))
            delete open;
        m_worker = std::make_unique<compat::Thread>([this] { workerMain(); });
        if (!m_worker->started()) {
            m_worker.reset();
            releaseCommands(m_commands);
            delete m_commands;
            m_commands = nullptr;
            return 0;
        }
        worker = m_worker.get();
    }
    // A worker that has already ended by one of these three zero-timeout looks makes the open
    // report failure.
    for (int i = 0; i < 3; ++i) {
        if (ProcMsgWaitForSingleObject(worker, 0) == WAIT_OBJECT_0)
            return 0;
    }
    return 1;
}

void CxWorkThread::workerMain()
{
    // The event queue is created before its thread starts, because eventMain reads m_events at
    // once.
    if (m_eventThreadSwitch) {
        m_events = new CxMsgQueue(kQueueCapacity, 0);
        m_eventThread = std::make_unique<compat::Thread>([this] { eventMain(); });
    }
    seedRandom();
    // Holds until the open command has been handled; m_priority applies from then on.
    compat::setCurrentThreadPriority(15);
    for (;;) {
        compat::Waitable* resume[] = {m_resume.get()};
        // A suspend takes effect only here, between commands. It does not interrupt a running
        // handler, and a worker already waiting in GetMessageW still runs the next command it
        // receives.
        compat::waitForObjects(resume, false, INFINITE);
        auto* command = static_cast<_CX_THREAD_COMMAND_*>(m_commands->GetMessageW(INFINITE, nullptr, 1));
        if (!command)
            continue;
        if (command->nCommand == CX_THREAD_OPEN) {
            dispatch(command);
            _PostEvent(CX_THREAD_OPEN, command->pData, 0);
            compat::setCurrentThreadPriority(m_priority);
        } else if (command->nCommand == CX_THREAD_CLOSE) {
            // The timer goes first, so that the close handler is not followed by new ticks.
            stopTimer();
            dispatch(command);
            _PostEvent(CX_THREAD_CLOSE, command->pData, 0);
            delete command;
            if (m_eventThread) {
                m_eventThread->join(); // it ends after the close event
                m_eventThread.reset();
            }
            // Deleted only after the join, since eventMain uses this queue until it has handled
            // the close event. Commands queued behind the close are not run; Close deletes them.
            delete m_events;
            m_events = nullptr;
            return;
        } else {
            // An ordinary command is framed by two events, phase 1 before its handler and phase 0
            // after it; open and close post only phase 0. Events carry the pData pointer itself
            // and are handled on another thread, so the data must outlive the phase 0 event if an
            // event handler reads it.
            _PostEvent(command->nCommand, command->pData, 1);
            // Intervals 500, 500, 200, 0 in turn start the timer, leave it running, restart it at
            // 200 ms, and stop it. The stop comes after the handler, so ticks may still arrive
            // while that last command runs.
            if (command->nInterval && command->nInterval != m_timerPeriod)
                startTimer(command->nInterval);
            dispatch(command);
            if (!command->nInterval && m_timer)
                stopTimer();
            _PostEvent(command->nCommand, command->pData, 0);
        }
        delete command;
    }
}

void CxWorkThread::eventMain()
{
    seedRandom();
    for (;;) {
        auto* event = static_cast<_CX_THREAD_EVENT_*>(m_events->GetMessageW(INFINITE, nullptr, 1));
        if (!event)
            continue;
        if (m_onEvent)
            m_onEvent(m_user, event);
        else
            OnEvent(event);
        // Read before the delete below. The worker posts the close event last, so no event is left
        // behind it.
        const bool last = event->nCommand == CX_THREAD_CLOSE;
        delete event;
        if (last)
            return;
    }
}

void CxWorkThread::_PostEvent(DWORD command, void* data, int phase)
{
    if (!m_events)
        return;
    // The time is that of posting, not of handling. An event that finds the queue full on both
    // tries is dropped.
    auto* event = new _CX_THREAD_EVENT_{command, data, phase, localTime()};
    if (!insertWithRetry(m_events, event, sizeof *event))
        delete event;
}

void CxWorkThread::startTimer(DWORD period)
{
    stopTimer();
    // The lambda holds its own reference, so the event outlives m_timerStop for as long as the
    // timer thread waits on it.
    auto stop = std::make_shared<compat::Event>(true, false);
    m_timerStop = stop;
    m_timerPeriod = period;
    m_timer = std::make_unique<compat::Thread>([this, stop, period] {
        compat::Waitable* objects[] = {stop.get()};
        // The wait is both the tick and the stop check: a timeout means a tick, a signal ends the
        // loop. The period runs between handler calls, so with 100 ms and a 30 ms handler ticks
        // begin about 130 ms apart. Ticks run on the timer's thread and can overlap a command
        // handler.
        while (compat::waitForObjects(objects, false, period) == WAIT_TIMEOUT) {
            if (m_onTimer)
                m_onTimer(m_user);
            else
                OnTimeInterval();
        }
    });
}

void CxWorkThread::stopTimer()
{
    if (!m_timer)
        return;
    m_timerStop->set();
    m_timer.reset();
    m_timerStop.reset();
    // Zeroed so that a later command with the same interval starts the timer again.
    m_timerPeriod = 0;
}

void CxWorkThread::PostCommand(DWORD command, void* data, DWORD interval)
{
    std::lock_guard lock(m_lock);
    if (m_closing || (!m_commands && !m_window))
        return;
    if (m_window) {
        // The message carries ownership of the command, which windowProc takes back with
        // adoptPosted. It also compares wParam with its own object, so this must be passed here.
        compat::postOwned(m_window, CX_WORKTHREAD_MESSAGE, reinterpret_cast<WPARAM>(this),
            std::make_unique<_CX_THREAD_COMMAND_>(_CX_THREAD_COMMAND_{command, data, interval}));
        return;
    }
    auto* item = new _CX_THREAD_COMMAND_{command, data, interval};
    if (!insertWithRetry(m_commands, item, sizeof *item)) {
        delete item;
        return;
    }
    // Set only once the close is really queued. Later posts are then refused and Close does not
    // queue a second one; had the insert failed, Close would still queue its own.
    if (command == CX_THREAD_CLOSE)
        m_closing = true;
}

void CxWorkThread::SuspendThread()
{
    std::lock_guard lock(m_lock);
    if (m_worker && !m_suspended) {
        m_suspended = true;
        m_resume->reset();
    }
}

void CxWorkThread::ResumeThread()
{
    std::lock_guard lock(m_lock);
    m_suspended = false;
    m_resume->set();
}

void CxWorkThread::Close()
{
    // Called before m_lock is taken, to keep the lock order described at the registry mutex.
    unregister(this);
    std::unique_ptr<compat::Thread> worker;
    HWND window = nullptr;
    {
        std::lock_guard lock(m_lock);
        m_suspended = false;
        // A suspended worker must be let go, or it would never reach the close command.
        m_resume->set();
        if (m_worker && !m_closing) {
            auto* close = new _CX_THREAD_COMMAND_{CX_THREAD_CLOSE, nullptr, 0};
            // The close command must get through: wait for room rather than drop it.
            while (m_commands->InsertMessage(close, sizeof *close, 0, nullptr) < 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        m_closing = true;
        // Moved out under the lock, so the wait below can run unlocked and a second Close finds no
        // worker to wait for.
        worker = std::move(m_worker);
        window = m_window;
        m_window = nullptr;
    }
    if (worker) {
        // Unlocked, so handlers may still post; sends from the worker to our
        // windows are served meanwhile.
        compat::Waitable* objects[] = {worker.get()};
        compat::waitForObjectsServingSends(objects, false, INFINITE);
        worker.reset();
    }
    // The send returns after the window's thread has run the pending commands and the close
    // command.
    if (window && IsWindow(window))
        SendMessage(window, kCloseNow, reinterpret_cast<WPARAM>(this), 0);
    std::lock_guard lock(m_lock);
    if (m_commands) {
        // The worker has ended by now, so nothing else reads the queue; commands it never reached
        // are deleted without being run.
        releaseCommands(m_commands);
        delete m_commands;
        m_commands = nullptr;
    }
    m_closing = false;
}

int CxWorkThread::OpenWindow(int eventThread)
{
    {
        std::lock_guard lock(m_lock);
        if (m_window || m_worker)
            return 0;
        m_eventThreadSwitch = eventThread;
        CxString title;
        // Thread id and the low 32 bits of the object's address, each as eight hex digits: thread
        // 6700 gives a title starting 00001A2C.
        title.Format(u"%08X-%08X", static_cast<unsigned>(compat::currentThreadId()),
            static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(this)));
        m_window = compat::createWindow(u"_CX_WORKTHREAD_CLASS_", static_cast<const char16_t*>(title),
            [this](HWND w, UINT m, WPARAM wp, LPARAM lp) { return windowProc(w, m, wp, lp); });
        if (!m_window)
            return 0;
        m_closing = false;
    }
    {
        // A separate block, entered after m_lock is released, for the sake of the lock order. The
        // key is the calling thread, which owns the new window and has to pump its messages.
        auto& r = registry();
        std::lock_guard lock(r.mutex);
        r.threads[compat::currentThreadId()].push_back(this);
    }
    // Only posted: the open handler runs when this thread's messages are dispatched.
    PostCommand(CX_THREAD_OPEN, nullptr, 0);
    ReleaseCPUTime(500, nullptr, nullptr);
    return 1;
}

void CxWorkThread::windowCommand(HWND window, std::unique_ptr<_CX_THREAD_COMMAND_> command)
{
    dispatch(command.get());
    const bool close = command->nCommand == CX_THREAD_CLOSE;
    command.reset();
    if (close) {
        // m_window is cleared before the window is destroyed, so PostCommand stops posting to it.
        // The comparison leaves the field alone if it no longer names this window.
        unregister(this);
        {
            std::lock_guard lock(m_lock);
            if (m_window == window)
                m_window = nullptr;
        }
        DestroyWindow(window);
    }
}

LRESULT CxWorkThread::windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == CX_WORKTHREAD_MESSAGE && wParam == reinterpret_cast<WPARAM>(this)) {
        windowCommand(window, compat::adoptPosted<_CX_THREAD_COMMAND_>(lParam));
        return 0;
    }
    if (message == kCloseNow) {
        // Commands posted before the close run first, in order.
        MSG msg;
        // Each command may itself be a close that destroys the window, hence the IsWindow test on
        // every round. The one after the loop keeps the close handler from running twice.
        while (IsWindow(window) && PeekMessage(&msg, window, CX_WORKTHREAD_MESSAGE, CX_WORKTHREAD_MESSAGE, PM_REMOVE))
            windowCommand(window, compat::adoptPosted<_CX_THREAD_COMMAND_>(msg.lParam));
        if (IsWindow(window))
            windowCommand(
                window, std::make_unique<_CX_THREAD_COMMAND_>(_CX_THREAD_COMMAND_{CX_THREAD_CLOSE, nullptr, 0}));
        return 0;
    }
    return DefWindowProc(window, message, wParam, lParam);
}

void WAIT_MSG_DISPATCH()
{
    MSG msg;
    // Ends on WM_QUIT, which gives 0, and also on an error, which gives -1.
    while (GetMessage(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessage(&msg);
    }
    ReleaseCPUTime(500, nullptr, nullptr);
    std::this_thread::yield();
    ReleaseCPUTime(500, nullptr, nullptr);
}

// Returns 0, and posts no quit, when the thread hosts no window-mode worker. The entry is removed
// here, so a repeated call for the same thread also returns 0 unless a worker was opened there
// since.
int STOP_MSG_DISPATCH(DWORD threadId)
{
    auto& r = registry();
    std::unique_lock lock(r.mutex);
    auto it = r.threads.find(threadId);
    if (it == r.threads.end())
        return 0;
    std::vector<CxWorkThread*> workers = std::move(it->second);
    r.threads.erase(it);
    // Under the registry lock: a worker being closed meanwhile waits here, so
    // none is reached after its Close.
    for (CxWorkThread* worker : workers)
        worker->PostCommand(CX_THREAD_CLOSE, nullptr, 0);
    lock.unlock();
    // Posted after the close commands, so that the thread's message loop can get to them before it
    // is told to quit.
    PostThreadMessage(threadId, WM_QUIT, 0, 0);
    return 1;
}
