// The frame's handle on the relay thread (relay::CommandRelay), which
// carries module requests to the engine over the engine's queues. It is
// stopped cooperatively: the frame asks it to stop and joins it, never
// kills it. Made and joined on the UI thread.
#pragma once

#include "keystoneframe_export.h"

#include "host/relay/CommandRelay.h"

#include <memory>
#include <string>

namespace host {

class KEYSTONEFRAME_EXPORT RelayThread
{
public:
    explicit RelayThread(std::u16string queueName, relay::RelayTiming timing = {});
    ~RelayThread();
    RelayThread(const RelayThread&) = delete;
    RelayThread& operator=(const RelayThread&) = delete;

    // False when the thread could not be started.
    bool start();
    // Sets the closing flag, which every wait of the relay watches, and joins.
    void stop();
    bool running() const;
    const std::u16string& queueName() const;

private:
    std::unique_ptr<relay::CommandRelay> m_relay;
};

} // namespace host
