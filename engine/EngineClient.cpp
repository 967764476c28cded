/*
 * Sends one request package to the engine over a queue and waits on a second queue for the reply.
 * The wait runs in short polls, so an ended engine or a passed deadline is noticed between them. A
 * request that gets no answer is handed to m_unanswered, which lets later exchanges recognise and
 * discard an answer that arrives too late.
 */
#include "engine/EngineClient.h"

#include "sdk/CPackageBlk.h"
#include "sdk/CUnpackageBlk.h"
#include "sdk/MSGQUEUE_INFO.h"

#include <cstdlib>

namespace engine {

// Both queue names derive from one base: "Q" gives "Q-[C->S]" for requests and "Q-[S->C]" for
// replies. With an empty engineAlive the engine is never checked, and only the deadline ends a
// wait without a reply.
EngineClient::EngineClient(
    const std::u16string& queueName, std::function<bool()> engineAlive, std::chrono::milliseconds deadline)
    : m_commands((queueName + u"-[C->S]").c_str(), 2048, 0, 0)
    , m_replies((queueName + u"-[S->C]").c_str(), 2048, 0, 0)
    , m_engineAlive(std::move(engineAlive))
    , m_deadline(deadline)
{ }

EngineClient::Result EngineClient::exchange(CPackageBlk& request, const char16_t* client)
{
    Result result;
    if (m_engineAlive && !m_engineAlive()) {
        result.outcome = Outcome::EngineGone;
        return result;
    }
    // Has to run before the request is queued; afterwards it could meet the answer to this very
    // request.
    m_unanswered.DropQueuedAnswers(m_replies, client);
    CUnpackageBlk sent(const_cast<unsigned char*>(request.GetPackagePtr()), DWORD(request.GetPackageSize()));
    // Taken while the request is at hand, because both give-up paths below need it.
    const UnansweredRequests::Routing routing = UnansweredRequests::RoutingOf(sent);
    if (m_commands.InsertMessage(
            client, const_cast<unsigned char*>(request.GetPackagePtr()), request.GetPackageSize(), 0, nullptr)
        < 0)
        return result;
    const auto end = std::chrono::steady_clock::now() + m_deadline;
    while (std::chrono::steady_clock::now() < end) {
        MSGQUEUE_INFO info;
        // The deadline is tested only between polls, so the wait can overrun it by about one poll.
        if (void* got = m_replies.GetMessageW(client, kPollMs, &info, 1)) {
            const auto* bytes = static_cast<unsigned char*>(got);
            // The reply is copied out so that the queue's buffer can be freed at once, before any
            // of the ways out of this block.
            std::vector<unsigned char> reply(bytes, bytes + info.nLength);
            std::free(got);
            CUnpackageBlk answer(reply.data(), DWORD(reply.size()));
            // Skipping a late answer does not extend the deadline, which was fixed before the
            // loop.
            if (m_unanswered.IsLateAnswer(client, answer))
                continue;
            result.bytes = std::move(reply);
            result.outcome = Outcome::Replied;
            return result;
        }
        // A killed engine never answers; nobody else would tell the client.
        if (m_engineAlive && !m_engineAlive()) {
            m_unanswered.GiveUp(m_commands, client, routing);
            result.outcome = Outcome::EngineGone;
            return result;
        }
    }
    m_unanswered.GiveUp(m_commands, client, routing);
    result.outcome = Outcome::TimedOut;
    return result;
}

const char* DescribeOutcome(EngineClient::Outcome outcome)
{
    switch (outcome) {
    case EngineClient::Outcome::Replied:
        return "answered";
    case EngineClient::Outcome::EngineGone:
        return "the engine process has ended";
    case EngineClient::Outcome::TimedOut:
        return "the engine did not answer in time";
    case EngineClient::Outcome::NotSent:
        return "the request could not be queued for the engine";
    }
    // Reached only with a value outside the enumeration.
    return "?";
}

} // namespace engine
