#include "compat/ui/IdleHub.h"

#include "compat/ui/CFrameWnd.h"
#include "compat/ui/CWinApp.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QThread>
#include <QTimer>
#include <QVariant>

#include <algorithm>

namespace compat::ui {

namespace {

constexpr int kIntervalMs = 100;
constexpr const char* kAnimationTimer = "verdigo.animationTimer";

thread_local std::unique_ptr<IdleHub> t_hub;

} // namespace

// Watches every event of the thread and notes whether one of them is a
// reason for idle work: anything but painting and animation ticks.
class IdleHub::ReasonFilter : public QObject
{
public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (!due && !running && isReason(watched, event))
            due = true;
        return false;
    }

    const QObject* catchUp = nullptr;
    bool due = true; // something happened since the last round
    bool running = false;

private:
    bool isReason(QObject* watched, QEvent* event) const
    {
        switch (event->type()) {
        case QEvent::Paint:
        case QEvent::UpdateRequest:
        case QEvent::UpdateLater:
            return false;
        case QEvent::Timer:
            // A text cursor's blink is what MFC's system timer was: no reason.
            return watched != catchUp && !watched->property(kAnimationTimer).toBool()
                && !watched->inherits("QWidgetLineControl") && !watched->inherits("QWidgetTextControl");
        default:
            return true;
        }
    }
};

struct IdleHub::Impl
{
    QElapsedTimer sinceLast;
    QTimer catchUp; // runs the work that the 100 ms limit held back
    QMetaObject::Connection blockConnection;
    ReasonFilter filter;
};

IdleHub& IdleHub::instance()
{
    if (!t_hub)
        t_hub.reset(new IdleHub);
    return *t_hub;
}

IdleHub::IdleHub()
    : m_impl(std::make_unique<Impl>())
{
    m_impl->catchUp.setSingleShot(true);
    m_impl->filter.catchUp = &m_impl->catchUp;
    QObject::connect(&m_impl->catchUp, &QTimer::timeout, [this] { runIdle(); });
    if (auto* dispatcher = QAbstractEventDispatcher::instance()) {
        m_impl->blockConnection
            = QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, [this] { onAboutToBlock(); });
    }
    // The application's filters see the events of its own thread only.
    if (auto* app = QCoreApplication::instance(); app && app->thread() == QThread::currentThread())
        app->installEventFilter(&m_impl->filter);
}

IdleHub::~IdleHub()
{
    QObject::disconnect(m_impl->blockConnection);
}

void IdleHub::markAnimationTimer(QObject* timer)
{
    if (timer)
        timer->setProperty(kAnimationTimer, true);
}

void IdleHub::addFrame(CFrameWnd* frame)
{
    if (std::find(m_frames.begin(), m_frames.end(), frame) == m_frames.end())
        m_frames.push_back(frame);
}

void IdleHub::removeFrame(CFrameWnd* frame)
{
    std::erase(m_frames, frame);
}

void IdleHub::whenIdle(std::function<void()> callback)
{
    m_waiting.push_back(std::move(callback));
}

void IdleHub::onAboutToBlock()
{
    if (!m_waiting.empty()) {
        auto waiting = std::move(m_waiting);
        m_waiting.clear();
        for (auto& callback : waiting)
            callback();
    }
    // Only paints and animation frames since the last round: nothing to update.
    if (!m_impl->filter.due)
        return;
    if (m_impl->sinceLast.isValid() && m_impl->sinceLast.elapsed() < kIntervalMs) {
        if (!m_impl->catchUp.isActive())
            m_impl->catchUp.start(static_cast<int>(kIntervalMs - m_impl->sinceLast.elapsed()));
        return;
    }
    runIdle();
}

void IdleHub::runIdle()
{
    m_impl->sinceLast.start();
    m_impl->catchUp.stop();
    ++m_idleCount;
    // What the idle work itself sets off is no reason for another round.
    const bool wasRunning = m_impl->filter.running;
    m_impl->filter.running = true;
    // A frame may close another while it updates: walk a copy, check each.
    const auto frames = m_frames;
    for (CFrameWnd* frame : frames) {
        if (std::find(m_frames.begin(), m_frames.end(), frame) != m_frames.end() && frame->isVisible())
            frame->OnIdleUpdateCmdUI();
    }
    if (CWinApp* app = AfxGetApp())
        app->OnIdle(0);
    CWnd::DeleteTempMap();
    m_impl->filter.running = wasRunning;
    m_impl->filter.due = false;
}

} // namespace compat::ui
