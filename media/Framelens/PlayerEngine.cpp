/*
 * Chooses which engine a player gets and implements the fake one. makePlayerEngine uses the
 * factory that was set, or Qt when it is empty. The fake answers at once by changing its fields
 * and raising the events itself. The factory is guarded by a lock; the pointer to the latest fake
 * is not.
 */
#include "media/Framelens/PlayerEngine.h"

#include <mutex>
#include <utility>

namespace framelens {

std::unique_ptr<PlayerEngine> makeQtPlayerEngine(HWND videoWindow);

namespace {

std::mutex factoryLock;
PlayerEngineFactory& factorySlot()
{
    static PlayerEngineFactory factory;
    return factory;
}

FakePlayerEngine* lastFake = nullptr;

} // namespace

PlayerEngine::~PlayerEngine() = default;

void setPlayerEngineFactory(PlayerEngineFactory factory)
{
    std::lock_guard lock(factoryLock);
    factorySlot() = std::move(factory);
}

std::unique_ptr<PlayerEngine> makePlayerEngine(HWND videoWindow)
{
    PlayerEngineFactory factory;
    {
        // Only the copy is made under the lock; the factory runs outside it, so it could even set
        // another factory without deadlock.
        std::lock_guard lock(factoryLock);
        factory = factorySlot();
    }
    return factory ? factory(videoWindow) : makeQtPlayerEngine(videoWindow);
}

FakePlayerEngine::~FakePlayerEngine()
{
    // An older fake that goes away must not clear the pointer to a newer one.
    if (lastFake == this)
        lastFake = nullptr;
}

void FakePlayerEngine::open(const std::string& path)
{
    m_source = path;
    m_position = 0;
    // The exchange clears the set failure, so it hits one open only. The state then stays what it
    // was and no state event is raised.
    if (Result error = std::exchange(m_failNext, 0)) {
        notifyError(error);
        return;
    }
    // Loaded at once, and playing as the real player would start.
    setState(kPlayerPlaying);
}

void FakePlayerEngine::play()
{
    if (!m_source.empty())
        setState(kPlayerPlaying);
}

void FakePlayerEngine::pause()
{
    if (!m_source.empty())
        setState(kPlayerPaused);
}

void FakePlayerEngine::stop()
{
    if (m_source.empty())
        return;
    m_position = 0;
    setState(kPlayerStopped);
}

void FakePlayerEngine::finish()
{
    m_position = m_duration;
    setState(kPlayerStopped);
}

void FakePlayerEngine::setState(int state)
{
    m_state = state;
    notifyState(state);
}

FakePlayerEngine* FakePlayerEngine::last()
{
    return lastFake;
}

PlayerEngineFactory FakePlayerEngine::fakeFactory()
{
    return [](HWND videoWindow) -> std::unique_ptr<PlayerEngine> {
        auto fake = std::make_unique<FakePlayerEngine>();
        fake->videoWindow = videoWindow;
        lastFake = fake.get();
        return fake;
    };
}

} // namespace framelens
