#include "host/RelayThread.h"

#include <system_error>

namespace host {

RelayThread::RelayThread(std::u16string queueName)
    : m_queueName(std::move(queueName))
{ }

RelayThread::~RelayThread()
{
    stop();
}

bool RelayThread::start()
{
    if (m_thread.joinable())
        return true;
    try {
        m_thread = std::jthread([this](std::stop_token stop) { run(stop); });
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

void RelayThread::stop()
{
    if (!m_thread.joinable())
        return;
    m_thread.request_stop();
    m_wake.notify_all();
    m_thread.join();
}

bool RelayThread::running() const
{
    std::lock_guard lock(m_lock);
    return m_running;
}

void RelayThread::run(std::stop_token stop)
{
    std::unique_lock lock(m_lock);
    m_running = true;
    // Every wait of the exchange ends on the stop request as this one does.
    m_wake.wait(lock, stop, [] { return false; });
    m_running = false;
}

} // namespace host
