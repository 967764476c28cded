#include "compat/ui/MessagePump.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>

#include <optional>

namespace compat::ui {

namespace {

// Messages per wake before Qt's own events get a turn.
constexpr int kBatch = 256;

thread_local std::unique_ptr<MessagePump> t_pump;

} // namespace

struct MessagePump::Impl
{
    std::unique_ptr<QSocketNotifier> notifier;
    bool resumeQueued = false;
    // A quit taken while no Qt loop ran: Qt would keep it as a flag that
    // makes every later loop (a modal dialog) end at once, and the
    // application loop clears that flag when it starts, so it waits here for
    // the next loop instead.
    std::optional<int> heldQuit;
};

namespace {

bool loopRuns()
{
    return QThread::currentThread()->loopLevel() > 0;
}

} // namespace

MessagePump& MessagePump::joinCurrentThread()
{
    if (!t_pump)
        t_pump.reset(new MessagePump);
    return *t_pump;
}

MessagePump::MessagePump()
    : m_impl(std::make_unique<Impl>())
{
    m_impl->notifier = std::make_unique<QSocketNotifier>(compat::threadMessageFd(), QSocketNotifier::Read);
    QObject::connect(m_impl->notifier.get(), &QSocketNotifier::activated, [this] { pump(); });
    // Anything queued before the join is served at the first turn of the loop.
    QTimer::singleShot(0, m_impl->notifier.get(), [this] { pump(); });
    if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance()) {
        QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, m_impl->notifier.get(), [this] {
            if (m_impl->heldQuit && loopRuns()) {
                const int code = *m_impl->heldQuit;
                m_impl->heldQuit.reset();
                QCoreApplication::exit(code);
            }
        });
    }
}

MessagePump::~MessagePump() = default;

int MessagePump::pump()
{
    MSG msg;
    int count = 0;
    while (count < kBatch && PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
        ++count;
        if (msg.message == WM_QUIT) {
            if (loopRuns())
                QCoreApplication::exit(static_cast<int>(msg.wParam));
            else
                m_impl->heldQuit = static_cast<int>(msg.wParam);
            return count;
        }
        if (m_preTranslate && m_preTranslate(msg))
            continue;
        DispatchMessage(&msg);
    }
    // Reading the queue cleared its descriptor; what is left needs another turn.
    if (count == kBatch && !m_impl->resumeQueued && compat::hasPendingInput()) {
        m_impl->resumeQueued = true;
        QTimer::singleShot(0, m_impl->notifier.get(), [this] {
            m_impl->resumeQueued = false;
            pump();
        });
    }
    return count;
}

void MessagePump::dropQuit()
{
    m_impl->heldQuit.reset();
    MSG msg;
    while (PeekMessage(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) { }
}

} // namespace compat::ui
