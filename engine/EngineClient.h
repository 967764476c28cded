// A client's side of the engine's system queues (what the host's relay and
// the demo do): sends a command-block package and waits for its reply while
// checking that the engine process still runs, so a dead engine fails the
// request at once instead of after the deadline. A request it gives up on is
// taken back out of the command queue; one the engine had already taken is
// answered later, and that answer is dropped, never read as the reply to a
// newer request of the client id. One thread at a time.
#pragma once

#include "sdk/CxSysIDMsgQueue.h"
#include "sdk/UnansweredRequests.h"

#include <chrono>
#include <functional>
#include <string>
#include <vector>

class CPackageBlk;

namespace engine {

class EngineClient
{
public:
    enum class Outcome {
        Replied,
        EngineGone, // the engine process ended before it answered
        TimedOut,
        NotSent, // the command queue refused the package
    };
    struct Result
    {
        Outcome outcome = Outcome::NotSent;
        std::vector<unsigned char> bytes; // the reply package when Replied
    };

    // queueName: the name the panel handed out; engineAlive: false once the
    // engine process has ended (asked about every kPollMs while waiting).
    EngineClient(const std::u16string& queueName, std::function<bool()> engineAlive,
        std::chrono::milliseconds deadline = std::chrono::seconds(60));

    Result exchange(CPackageBlk& request, const char16_t* client);

    static constexpr unsigned kPollMs = 250;

private:
    CxSysIDMsgQueue m_commands;
    CxSysIDMsgQueue m_replies;
    std::function<bool()> m_engineAlive;
    std::chrono::milliseconds m_deadline;
    UnansweredRequests m_unanswered;
};

// Words for an outcome, for messages to the user.
const char* DescribeOutcome(EngineClient::Outcome outcome);

} // namespace engine
