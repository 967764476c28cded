// A client's side of the engine's system queues (what the host's relay and
// the demo do): sends a command-block package and waits for its reply while
// checking that the engine process still runs, so a dead engine fails the
// request at once instead of after the deadline. A request it gives up on is
// taken back out of the command queue; one the engine had already taken is
// answered later, and that answer is dropped, never read as the reply to a
// newer request of the client id. One thread at a time.
#pragma once

#include "sdk/CxSysIDMsgQueue.h"

#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <utility>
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
    // The block and command names a package routes by.
    using Routing = std::pair<std::u16string, std::u16string>;

    // After a request ended unanswered: takes it back when still queued,
    // else remembers that its answer is still to come.
    void giveUp(const char16_t* client, const Routing& routing);

    CxSysIDMsgQueue m_commands;
    CxSysIDMsgQueue m_replies;
    std::function<bool()> m_engineAlive;
    std::chrono::milliseconds m_deadline;
    // By client id, oldest first: requests the engine took and this client
    // gave up on. The engine serves one request at a time, so it answers
    // each of them before any newer request of the id.
    std::map<std::u16string, std::deque<Routing>> m_unanswered;
};

// Words for an outcome, for messages to the user.
const char* DescribeOutcome(EngineClient::Outcome outcome);

} // namespace engine
