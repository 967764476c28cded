/*
 * Plays the engine's side of the queues for relay tests. One thread takes packages from the
 * command queue, stores a copy of each, then lets the current script fill a reply that goes out
 * under the request's message id. Tests read the stored requests through accessors that unpack the
 * bytes anew on each call. The script and the request list are shared under m_lock, while holding
 * and stopping go through atomics that the loop checks on each pass.
 */
#include "FakeEngine.h"

#include "sdk/MSGQUEUE_INFO.h"
#include "sdk/tests/support/WaitUntil.h"

#include <cstdlib>
#include <cstring>

namespace relaytest {

bool Request::has(const std::u16string& key) const
{
    return size(key) >= 0;
}

// An item present with no data gives 0, which keeps it distinct from an absent one at -1; has
// relies on that.
long Request::size(const std::u16string& key) const
{
    CUnpackageBlk p = unpack();
    void* data = nullptr;
    DWORD length = 0;
    return p.GetData(key.c_str(), data, length) ? long(length) : -1;
}

std::optional<std::uint32_t> Request::u32(const std::u16string& key) const
{
    CUnpackageBlk p = unpack();
    void* data = nullptr;
    DWORD length = 0;
    if (!p.GetData(key.c_str(), data, length) || length != 4)
        return std::nullopt;
    std::uint32_t v = 0;
    std::memcpy(&v, data, 4);
    return v;
}

// Cuts at the first zero unit; without one, find gives npos and the whole text is kept.
std::optional<std::u16string> Request::text(const std::u16string& key) const
{
    CUnpackageBlk p = unpack();
    void* data = nullptr;
    DWORD length = 0;
    if (!p.GetData(key.c_str(), data, length))
        return std::nullopt;
    std::u16string t(length / 2, u'\0');
    if (!t.empty())
        std::memcpy(t.data(), data, t.size() * 2);
    return t.substr(0, t.find(u'\0'));
}

CPackageBlk ReplyWith(const std::u16string& block, const std::u16string& command, int result, int lastError)
{
    CPackageBlk reply(0);
    reply.Add(u"[*VxPackageCommand*]", block.c_str());
    reply.Add(u"[*VxCommandType*]", command.c_str());
    reply.Add(u"m_nResult", result);
    reply.Add(u"m_nLastError", lastError);
    return reply;
}

CPackageBlk ReplyTo(const Request& request, int result, int lastError)
{
    return ReplyWith(request.block(), request.command(), result, lastError);
}

FakeEngine::FakeEngine(const std::u16string& queueName)
    : m_commands((queueName + u"-[C->S]").c_str(), 2048, 0, 0)
    , m_replies((queueName + u"-[S->C]").c_str(), 2048, 0, 0)
    , m_thread([this] { run(); })
{ }

FakeEngine::~FakeEngine()
{
    m_stop = true;
    m_thread.join();
}

// Waits for the loop to confirm, so after hold(true) no take from the queue is still under way.
// The wait ends at the deadline without reporting it.
void FakeEngine::hold(bool held)
{
    m_held = held;
    verdigo::test::waitUntil(
        [&] { return m_parked.load() == held; }, verdigo::test::kDeadline, std::chrono::milliseconds(1));
}

void FakeEngine::setScript(Script script)
{
    std::lock_guard lock(m_lock);
    m_script = std::move(script);
}

std::vector<Request> FakeEngine::requests() const
{
    std::lock_guard lock(m_lock);
    return m_requests;
}

bool FakeEngine::waitForRequests(std::size_t count) const
{
    return verdigo::test::waitUntil([&] { return requests().size() >= count; });
}

void FakeEngine::send(const std::u16string& msgId, CPackageBlk& reply)
{
    m_replies.InsertMessage(
        msgId.c_str(), const_cast<unsigned char*>(reply.GetPackagePtr()), reply.GetPackageSize(), 0, nullptr);
}

void FakeEngine::run()
{
    while (!m_stop) {
        m_parked = m_held.load();
        if (m_parked) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            continue;
        }
        MSGQUEUE_INFO info;
        // The short time-out brings the loop back to look at m_stop and m_held.
        void* got = m_commands.GetMessageW(nullptr, 20, &info, 1);
        if (!got)
            continue;
        Request request;
        request.msgId = static_cast<const char16_t*>(info.strId);
        const auto* bytes = static_cast<unsigned char*>(got);
        request.bytes.assign(bytes, bytes + info.nLength);
        std::free(got);
        Script script;
        {
            // The script is copied out so it runs without the lock and may itself call requests or
            // setScript.
            std::lock_guard lock(m_lock);
            m_requests.push_back(request);
            script = m_script;
        }
        CPackageBlk reply(0);
        if (script && script(request, reply))
            send(request.msgId, reply);
    }
}

} // namespace relaytest
