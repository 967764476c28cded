// One request/reply exchange with its time-outs and retries. Lives on the
// stack of one phone operation; its packets close their payload files.
#pragma once

#include "engine/CAdPacket.h"

#include <cstdint>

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
    // Largest reply payload this exchange takes: a reply announcing more is
    // refused before anything is stored. Replies read into memory keep the
    // default; a download into a file may allow any size the header can say
    // (it is still held to the temporary folder's free space).
    static constexpr std::uint64_t kMemoryReplyLimit = 64u * 1024 * 1024;
    static constexpr std::uint64_t kAnyFileReply = 0xFFFFFFFFu;
    // A whole phone file read into memory (a picture, a package).
    static constexpr std::uint64_t kFileInMemoryLimit = 1024u * 1024 * 1024;
    std::uint64_t maxReplyBytes = kMemoryReplyLimit;

    // -1 keeps a value.
    void SetTimeouts(int total, int idle, int retryCount);
    // Computed total, default idle, n retries.
    void SetRetries(int n);
};

} // namespace engine
