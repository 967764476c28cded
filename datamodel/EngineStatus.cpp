#include "datamodel/EngineStatus.h"

#include "compat/win/NamedObjects.h"
#include "sdk/CxString.h"

#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kTakeTimeoutMs = 5000;

std::unique_ptr<compat::NamedMutex>& engineMutex()
{
    static std::unique_ptr<compat::NamedMutex> mutex;
    return mutex;
}

// Tests the mutex without waiting. Held elsewhere: true. Free: it was just
// taken, so it is given back. Abandoned or failed: the handle is dropped.
enum class Probe { HeldElsewhere, Free, Gone };

Probe probe()
{
    auto& mutex = engineMutex();
    switch (mutex->wait(0)) {
    case compat::WaitResult::Timeout:
        return Probe::HeldElsewhere;
    case compat::WaitResult::Signaled:
        mutex->release();
        return Probe::Free;
    case compat::WaitResult::Abandoned:
    case compat::WaitResult::Failed:
        break;
    }
    mutex.reset();
    return Probe::Gone;
}

} // namespace

int InitialEngineStatus(const char16_t* name, int owner)
{
    CxString full;
    full.Format(u"VX_ENGINE_[%s]_STATUS", name ? name : u"");
    auto& mutex = engineMutex();
    bool existed = false;
    auto opened = std::make_unique<compat::NamedMutex>(
        compat::NamedMutex::openOrCreate(std::u16string(static_cast<const char16_t*>(full)), owner != 0, &existed));
    if (!opened->isValid()) {
        mutex.reset();
        return 0;
    }
    if (!owner && !existed) {
        mutex.reset();
        return 0;
    }
    mutex = std::move(opened);
    return 1;
}

int IsEngineConnect()
{
    if (!engineMutex())
        return 0;
    return probe() == Probe::HeldElsewhere ? 1 : 0;
}

int IsEngineShutdown()
{
    if (!engineMutex())
        return 1;
    return probe() == Probe::Gone ? 1 : 0;
}

void SetEngineConnect(bool connected)
{
    auto& mutex = engineMutex();
    if (!mutex)
        return;
    if (connected)
        mutex->wait(kTakeTimeoutMs);
    else
        mutex->release();
}

void SetEngineShutdown()
{
    auto& mutex = engineMutex();
    if (!mutex)
        return;
    if (mutex->wait(kTakeTimeoutMs) == compat::WaitResult::Timeout) {
        mutex.reset();
        return;
    }
    // Watchers learn of the shutdown when the taker's thread ends still
    // holding the signal (it then reads as abandoned). Closing our handle
    // would give it back at once, so the taken handle is parked, never
    // closed, until the process ends.
    static auto* parked = new std::vector<std::unique_ptr<compat::NamedMutex>>;
    parked->push_back(std::move(mutex));
}
