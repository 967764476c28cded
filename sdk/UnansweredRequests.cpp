/*
 * Matches answers with requests given up on, by id and in the order given up, so a late answer is
 * not read as a newer request's reply. GiveUp appends the routing names to the id's deque;
 * DropQueuedAnswers, called before a new request, and IsLateAnswer, called on a reply, take
 * entries from its front. No empty deque stays in the map, so front() is valid whenever an id is
 * found.
 */
#include "sdk/UnansweredRequests.h"

#include "sdk/CUnpackageBlk.h"
#include "sdk/CxSysIDMsgQueue.h"
#include "sdk/MSGQUEUE_INFO.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace {

std::u16string textOf(CUnpackageBlk& package, const char16_t* key)
{
    void* data = nullptr;
    DWORD length = 0;
    if (!package.GetData(key, data, length) || !data)
        return {};
    std::u16string text;
    const auto* bytes = static_cast<const unsigned char*>(data);
    // Units are built low byte first, 41 00 giving 'A'; an odd last byte is ignored.
    for (DWORD i = 0; i + 1 < length; i += 2) {
        const auto unit = char16_t(bytes[i] | bytes[i + 1] << 8);
        if (unit == 0)
            break;
        text.push_back(unit);
    }
    return text;
}

std::u16string_view idOf(const char16_t* id)
{
    return id ? std::u16string_view(id) : std::u16string_view();
}

} // namespace

int DiscardMessages(CxSysIDMsgQueue& queue, const char16_t* id)
{
    MSGQUEUE_INFO info;
    int removed = 0;
    while (void* stale = queue.GetMessageW(id, 0, &info, 1)) {
        std::free(stale);
        ++removed;
    }
    return removed;
}

UnansweredRequests::Routing UnansweredRequests::RoutingOf(CUnpackageBlk& package)
{
    return {textOf(package, u"[*VxPackageCommand*]"), textOf(package, u"[*VxCommandType*]")};
}

void UnansweredRequests::DropQueuedAnswers(CxSysIDMsgQueue& replies, const char16_t* id)
{
    const int stale = DiscardMessages(replies, id);
    if (stale == 0)
        return;
    const auto owed = m_owed.find(idOf(id));
    if (owed == m_owed.end())
        return;
    // Clamped because the queue can hold more answers than are owed: 3 stale against 2 owed erases
    // 2.
    owed->second.erase(owed->second.begin(),
        owed->second.begin() + std::min<std::ptrdiff_t>(stale, std::ptrdiff_t(owed->second.size())));
    if (owed->second.empty())
        m_owed.erase(owed);
}

void UnansweredRequests::GiveUp(CxSysIDMsgQueue& commands, const char16_t* id, Routing routing)
{
    // Nothing removed means the request has left the queue, so an answer may still come.
    if (DiscardMessages(commands, id) == 0)
        m_owed[std::u16string(idOf(id))].push_back(std::move(routing));
}

bool UnansweredRequests::IsLateAnswer(const char16_t* id, CUnpackageBlk& reply)
{
    const auto owed = m_owed.find(idOf(id));
    if (owed == m_owed.end())
        return false;
    const bool late = RoutingOf(reply) == owed->second.front();
    if (late)
        owed->second.pop_front();
    if (!late || owed->second.empty())
        m_owed.erase(owed);
    return late;
}
