#include "compat/ui/IdleHub.h"

#include "compat/ui/CFrameWnd.h"
#include "compat/ui/CWinApp.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>

#include <algorithm>

namespace compat::ui {

namespace {

constexpr int kIntervalMs = 100;

thread_local std::unique_ptr<IdleHub> t_hub;

} // namespace

struct IdleHub::Impl
{
    QElapsedTimer sinceLast;
    QTimer catchUp; // runs the work that the 100 ms limit held back
    QMetaObject::Connection blockConnection;
    // The catch-up's own wake-up is no reason for another round.
    bool caughtUp = false;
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
    QObject::connect(&m_impl->catchUp, &QTimer::timeout, [this] {
        runIdle();
        m_impl->caughtUp = true;
    });
    if (auto* dispatcher = QAbstractEventDispatcher::instance()) {
        m_impl->blockConnection
            = QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, [this] { onAboutToBlock(); });
    }
}

IdleHub::~IdleHub()
{
    QObject::disconnect(m_impl->blockConnection);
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
    if (m_impl->caughtUp) {
        m_impl->caughtUp = false;
        return;
    }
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
    // A frame may close another while it updates: walk a copy, check each.
    const auto frames = m_frames;
    for (CFrameWnd* frame : frames) {
        if (std::find(m_frames.begin(), m_frames.end(), frame) != m_frames.end() && frame->isVisible())
            frame->OnIdleUpdateCmdUI();
    }
    if (CWinApp* app = AfxGetApp())
        app->OnIdle(0);
    CWnd::DeleteTempMap();
}

} // namespace compat::ui
