// What a client of the engine's system queues (the host's relay, the engine
// client) keeps of the requests it gave up on after the engine had taken
// them. The engine still answers each of them, one request at a time and
// ahead of any newer request of the same id, so such an answer must be
// dropped, never read as the reply to the next request. One thread at a time.
#pragma once

#include "basaltu_export.h"

#include <deque>
#include <functional>
#include <map>
#include <string>
#include <string_view>

class CUnpackageBlk;
class CxSysIDMsgQueue;

class BASALTU_EXPORT UnansweredRequests
{
public:
    // The block and command names a package routes by; the engine echoes
    // them in its answer.
    struct Routing
    {
        std::u16string block;
        std::u16string command;
        bool operator==(const Routing&) const = default;
    };
    static Routing RoutingOf(CUnpackageBlk& package);

    // Before a new request of the id: answers already queued belong to
    // requests given up on; they are taken off the queue and forgotten.
    void DropQueuedAnswers(CxSysIDMsgQueue& replies, const char16_t* id);

    // After a request of the id ended unanswered: takes it back when the
    // engine has not taken it yet (it must not run after its sender was told
    // it failed), else remembers that its answer is still to come.
    void GiveUp(CxSysIDMsgQueue& commands, const char16_t* id, Routing routing);

    // True when the reply is the late answer to the oldest request of the id
    // given up on (it is then forgotten). A reply with other routing names is
    // to a newer request: the older ones will not be answered any more.
    bool IsLateAnswer(const char16_t* id, CUnpackageBlk& reply);

private:
    std::map<std::u16string, std::deque<Routing>, std::less<>> m_owed;
};

// Removes every message of the id from the queue; how many there were.
BASALTU_EXPORT int DiscardMessages(CxSysIDMsgQueue& queue, const char16_t* id);
