// One request/reply exchange with its time-outs and retries. Lives on the
// stack of one phone operation; its packets close their payload files.
#pragma once

#include "engine/CAdPacket.h"

namespace engine {

class CAdTransaction
{
public:
    CAdPacket request;
    CAdPacket reply;
    int totalTimeoutMs = 20000; // 0: grows with the size
    int idleTimeoutMs = 10000; // 0 or less: 10000
    int preSendDelayMs = 0;
    int retries = 0;

    // -1 keeps a value.
    void SetTimeouts(int total, int idle, int retryCount);
    // Computed total, default idle, n retries.
    void SetRetries(int n);
};

} // namespace engine
