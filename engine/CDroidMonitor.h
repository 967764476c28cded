// Observer of an agent channel: connection events and progress of every
// packet sent and received. A progress answer of 0 stops the exchange
// (cancelled). Called on the connection thread from inside transactions.
#pragma once

#include "engine/AgentCodec.h"

#include <cstdint>

namespace engine {

class CDroidMonitor
{
public:
    virtual ~CDroidMonitor() = default;
    virtual void OnConnect(int /*result*/) { }
    virtual void OnClose() { }
    // done: bytes so far including the header; error 0 or a transaction error.
    virtual int OnSendProgress(const PacketHeader& /*header*/, std::uint64_t /*done*/, bool /*finished*/, int /*error*/)
    {
        return 1;
    }
    virtual int OnReceiveProgress(
        const PacketHeader& /*header*/, std::uint64_t /*done*/, bool /*finished*/, int /*error*/)
    {
        return 1;
    }
};

} // namespace engine
