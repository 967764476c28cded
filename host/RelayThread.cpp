/*
 * Passes its calls on to the one relay it owns; the destructor stops that relay before the pointer
 * releases it, even when the caller did not.
 */
#include "host/RelayThread.h"

namespace host {

RelayThread::RelayThread(std::u16string queueName, relay::RelayTiming timing)
    : m_relay(std::make_unique<relay::CommandRelay>(std::move(queueName), timing))
{ }

RelayThread::~RelayThread()
{
    stop();
}

bool RelayThread::start()
{
    return m_relay->start();
}

void RelayThread::stop()
{
    m_relay->stop();
}

bool RelayThread::running() const
{
    return m_relay->running();
}

const std::u16string& RelayThread::queueName() const
{
    return m_relay->queueName();
}

} // namespace host
