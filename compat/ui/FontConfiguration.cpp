#include "compat/ui/FontConfiguration.h"

#include <fontconfig/fontconfig.h>

#include <atomic>
#include <mutex>
#include <system_error>
#include <thread>

namespace compat::ui {

namespace {

struct Load
{
    std::mutex mutex;
    std::thread worker;
    bool started = false;
    std::atomic<bool> settled{true};

    // A program that never drew text still ends after the load.
    ~Load()
    {
        if (worker.joinable())
            worker.join();
    }
};

Load& load()
{
    static Load instance;
    return instance;
}

} // namespace

void startFontConfigurationLoad()
{
    Load& l = load();
    const std::lock_guard lock(l.mutex);
    if (l.started)
        return;
    l.started = true;
    try {
        l.worker = std::thread([] { FcInit(); });
        l.settled = false;
    } catch (const std::system_error&) {
        // No thread: Qt loads the configuration itself when first asked.
    }
}

void awaitFontConfigurationLoad()
{
    Load& l = load();
    if (l.settled.load(std::memory_order_acquire))
        return;
    const std::lock_guard lock(l.mutex);
    if (l.worker.joinable())
        l.worker.join();
    l.settled.store(true, std::memory_order_release);
}

} // namespace compat::ui
