// The thread that carries module requests to the engine over the engine's
// queues. It is stopped cooperatively: the frame asks it to stop and joins
// it, never kills it. The exchange itself comes with the relay; until then
// the thread only waits for its stop. Made and joined on the UI thread.
#pragma once

#include "keystoneframe_export.h"

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace host {

class KEYSTONEFRAME_EXPORT RelayThread
{
public:
    explicit RelayThread(std::u16string queueName);
    ~RelayThread();
    RelayThread(const RelayThread&) = delete;
    RelayThread& operator=(const RelayThread&) = delete;

    // False when the thread could not be started.
    bool start();
    // Asks the thread to end at its next wait and joins it.
    void stop();
    bool running() const;
    const std::u16string& queueName() const { return m_queueName; }

private:
    void run(std::stop_token stop);

    std::u16string m_queueName;
    std::jthread m_thread;
    mutable std::mutex m_lock;
    std::condition_variable_any m_wake;
    bool m_running = false;
};

} // namespace host
