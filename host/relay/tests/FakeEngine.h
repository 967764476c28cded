// The engine as the relay meets it: a thread serving the engine's two
// system queues under a queue name, recording each request package and
// answering from a script (or not at all). Tests hold it back to leave a
// request in the command queue. Every wait has the tests' deadline.
#pragma once

#include "sdk/CPackageBlk.h"
#include "sdk/CUnpackageBlk.h"
#include "sdk/CxSysIDMsgQueue.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace relaytest {

struct Request
{
    std::u16string msgId;
    std::vector<unsigned char> bytes;

    CUnpackageBlk unpack() const
    {
        return CUnpackageBlk(const_cast<unsigned char*>(bytes.data()), DWORD(bytes.size()));
    }
    bool has(const std::u16string& key) const;
    std::optional<std::uint32_t> u32(const std::u16string& key) const;
    std::optional<std::u16string> text(const std::u16string& key) const;
    // The item's data length, or -1.
    long size(const std::u16string& key) const;
    std::u16string block() const { return text(u"[*VxPackageCommand*]").value_or(u"?"); }
    std::u16string command() const { return text(u"[*VxCommandType*]").value_or(u"?"); }
};

// A reply package with the request's routing and the plain result pair.
CPackageBlk ReplyTo(const Request& request, int result, int lastError);
CPackageBlk ReplyWith(const std::u16string& block, const std::u16string& command, int result, int lastError);

class FakeEngine
{
public:
    // Fills reply; false: no answer at all.
    using Script = std::function<bool(const Request&, CPackageBlk& reply)>;

    explicit FakeEngine(const std::u16string& queueName);
    ~FakeEngine();

    void setScript(Script script);
    // While held, requests stay in the command queue.
    // Returns once the serving thread has seen it.
    void hold(bool held);
    std::vector<Request> requests() const;
    bool waitForRequests(std::size_t count) const;
    // Sends a reply package under msgId now.
    void send(const std::u16string& msgId, CPackageBlk& reply);

    CxSysIDMsgQueue& commands() { return m_commands; }
    CxSysIDMsgQueue& replies() { return m_replies; }

private:
    void run();

    CxSysIDMsgQueue m_commands;
    CxSysIDMsgQueue m_replies;
    mutable std::mutex m_lock;
    Script m_script;
    std::vector<Request> m_requests;
    std::atomic<bool> m_held{false};
    std::atomic<bool> m_parked{false};
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

} // namespace relaytest
