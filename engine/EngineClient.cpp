#include "engine/EngineClient.h"

#include "sdk/CPackageBlk.h"
#include "sdk/CUnpackageBlk.h"
#include "sdk/MSGQUEUE_INFO.h"

#include <algorithm>
#include <cstdlib>

namespace engine {

namespace {

std::u16string textOf(CUnpackageBlk& package, const char16_t* key)
{
    void* data = nullptr;
    DWORD length = 0;
    if (!package.GetData(key, data, length) || !data)
        return {};
    std::u16string text;
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (DWORD i = 0; i + 1 < length; i += 2) {
        const auto unit = char16_t(bytes[i] | bytes[i + 1] << 8);
        if (unit == 0)
            break;
        text.push_back(unit);
    }
    return text;
}

std::pair<std::u16string, std::u16string> routingOf(const unsigned char* bytes, std::size_t size)
{
    CUnpackageBlk package(const_cast<unsigned char*>(bytes), DWORD(size));
    return {textOf(package, u"[*VxPackageCommand*]"), textOf(package, u"[*VxCommandType*]")};
}

// How many messages of the id were removed.
int removeAll(CxSysIDMsgQueue& queue, const char16_t* id)
{
    MSGQUEUE_INFO info;
    int removed = 0;
    while (void* stale = queue.GetMessageW(id, 0, &info, 1)) {
        std::free(stale);
        ++removed;
    }
    return removed;
}

} // namespace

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
    const std::u16string id(client ? client : u"");
    // Replies already here answer requests given up on.
    if (const int stale = removeAll(m_replies, client); stale > 0) {
        if (const auto owed = m_unanswered.find(id); owed != m_unanswered.end()) {
            owed->second.erase(
                owed->second.begin(), owed->second.begin() + std::min<std::ptrdiff_t>(stale, owed->second.size()));
            if (owed->second.empty())
                m_unanswered.erase(owed);
        }
    }
    const Routing routing = routingOf(request.GetPackagePtr(), request.GetPackageSize());
    if (m_commands.InsertMessage(
            client, const_cast<unsigned char*>(request.GetPackagePtr()), request.GetPackageSize(), 0, nullptr)
        < 0)
        return result;
    const auto end = std::chrono::steady_clock::now() + m_deadline;
    while (std::chrono::steady_clock::now() < end) {
        MSGQUEUE_INFO info;
        if (void* got = m_replies.GetMessageW(client, kPollMs, &info, 1)) {
            const auto* bytes = static_cast<unsigned char*>(got);
            std::vector<unsigned char> reply(bytes, bytes + info.nLength);
            std::free(got);
            // The engine echoes a request's routing names: the answer to the
            // oldest request given up on comes first and carries its names;
            // one with other names is newer, and the older ones never come.
            if (const auto owed = m_unanswered.find(id); owed != m_unanswered.end()) {
                const bool late = routingOf(reply.data(), reply.size()) == owed->second.front();
                if (late)
                    owed->second.pop_front();
                if (!late || owed->second.empty())
                    m_unanswered.erase(owed);
                if (late)
                    continue;
            }
            result.bytes = std::move(reply);
            result.outcome = Outcome::Replied;
            return result;
        }
        // A killed engine never answers; nobody else would tell the client.
        if (m_engineAlive && !m_engineAlive()) {
            giveUp(client, routing);
            result.outcome = Outcome::EngineGone;
            return result;
        }
    }
    giveUp(client, routing);
    result.outcome = Outcome::TimedOut;
    return result;
}

void EngineClient::giveUp(const char16_t* client, const Routing& routing)
{
    // Not taken yet: it must not run after the client was told it failed.
    if (removeAll(m_commands, client) == 0)
        m_unanswered[client ? client : u""].push_back(routing);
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
    return "?";
}

} // namespace engine
