/*
 * Gives players their media engine: an installed factory comes first, and only without one is the
 * Qt parts library asked, with null as the result when it cannot be loaded. The fake engine routes
 * its state changes through one setter, so each reaches the listener the same way.
 */
#include "media/Kantora/MediaEngine.h"
#include "media/Kantora/QtMediaParts.h"

#include <mutex>

namespace kantora {

namespace {

std::mutex g_engineFactoryMutex;
MediaEngineFactory g_engineFactory;

} // namespace

MediaEngine::~MediaEngine() = default;

void setMediaEngineFactory(MediaEngineFactory factory)
{
    std::lock_guard lock(g_engineFactoryMutex);
    g_engineFactory = std::move(factory);
}

std::unique_ptr<MediaEngine> makeMediaEngine()
{
    {
        std::lock_guard lock(g_engineFactoryMutex);
        // The factory runs with the lock held, so it must not call either of these two functions.
        if (g_engineFactory)
            return g_engineFactory();
    }
    QtMediaParts* parts = qtMediaParts();
    return parts ? parts->mediaEngine() : nullptr;
}

void FakeMediaEngine::setState(int state)
{
    // Stored first, so a listener that asks state() gets the new one.
    m_state = state;
    notifyState(state);
}

void FakeMediaEngine::setSource(const std::string& path)
{
    m_source = path;
    m_position = 0;
    if (!path.empty())
        setState(kMediaReady);
}

void FakeMediaEngine::play()
{
    if (!m_source.empty())
        setState(kMediaPlaying);
}

void FakeMediaEngine::pause()
{
    if (m_state == kMediaPlaying)
        setState(kMediaPaused);
}

void FakeMediaEngine::stop()
{
    m_position = 0;
    setState(kMediaStopped);
}

void FakeMediaEngine::finish()
{
    m_position = m_duration;
    setState(kMediaStopped);
}

void FakeMediaEngine::raise(int state)
{
    setState(state);
}

} // namespace kantora
