// Real processes for end-to-end runs (tests and benchmarks): verdigo-agent
// with a phone image, Veyor started with a start string as the panel builds
// it, and a client that sends command-block packages through the system
// queues as the host's relay does. Either may run inside a network
// namespace. No test framework here: failures come back as values.
#pragma once

#include "compat/testing/ChildProcess.h"
#include "sdk/EngineAgentSettings.h"
#include "sdk/QueueNameCodec.h"
#include "sdk/tests/support/WaitUntil.h"

#include "compat/commonry/Commonry.h"
#include "compat/win/Messages.h"
#include "compat/win/NamedObjects.h"
#include "compat/win/TextCodec.h"
#include "datamodel/CPersonalInfo.h"
#include "sdk/CPackageBlk.h"
#include "sdk/CUnpackageBlk.h"
#include "sdk/CxRegSDK.h"
#include "sdk/CxSysIDMsgQueue.h"
#include "sdk/MSGQUEUE_INFO.h"
#include "sdk/ResourceInfo.h"
#include "sdk/StartString.h"

#include <signal.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace verdigo::harness {

namespace fs = std::filesystem;
using verdigo::test::kDeadline;
using verdigo::test::waitUntil;

// A program run by absolute path with an argument vector.
class Child : public verdigo::test::ChildProcess
{
public:
    Child(const std::vector<std::string>& args, const fs::path& errorLog, const std::string& netns = {})
        : ChildProcess(args, {.errorLog = errorLog, .netns = netns})
    { }
};

struct AgentSetup
{
    fs::path program; // verdigo-agent
    fs::path image; // its phone image folder
    int sample = 0; // contacts of a sample phone (0: none)
    std::string address = "127.0.0.1";
    int port = 0; // 0: a free one
    int discoveryPort = -1; // -1: no discovery
    fs::path tokenFile; // pairing token, when set
    std::string netns; // run inside this network namespace
    std::vector<std::string> extra;
};

// verdigo-agent, ready once port() is not 0 (and discoveryPort(), when
// discovery was asked for).
class AgentProcess
{
public:
    explicit AgentProcess(const AgentSetup& setup)
    {
        fs::create_directories(setup.image);
        std::vector<std::string> args
            = {setup.program.string(), "--image", setup.image.string(), "--address", setup.address, "--port",
                std::to_string(setup.port), "--discovery-port", std::to_string(setup.discoveryPort)};
        if (setup.sample > 0)
            args.insert(args.end(), {"--sample", std::to_string(setup.sample)});
        if (!setup.tokenFile.empty())
            args.insert(args.end(), {"--token-file", setup.tokenFile.string()});
        args.insert(args.end(), setup.extra.begin(), setup.extra.end());
        m_log = setup.image / "agent.log";
        m_child = std::make_unique<Child>(args, m_log, setup.netns);
        // A sample phone is made before the port is printed.
        std::sscanf(m_child->readLine(180000).c_str(), "PORT %d", &m_port);
        if (m_port != 0 && setup.discoveryPort >= 0)
            std::sscanf(m_child->readLine(30000).c_str(), "DISCOVERY %d", &m_discoveryPort);
    }
    ~AgentProcess() { stop(30000); }

    int port() const { return m_port; }
    int discoveryPort() const { return m_discoveryPort; }
    const fs::path& log() const { return m_log; }

    // Asks the agent to end (SIGTERM): its exit code, or empty when it did
    // not end within waitMs.
    std::optional<int> stop(int waitMs)
    {
        m_child->signal(SIGTERM);
        return m_child->wait(waitMs);
    }
    // Ends the agent at once (SIGKILL), as a phone that vanishes mid-session:
    // true once it has ended within waitMs.
    bool kill(int waitMs)
    {
        m_child->signal(SIGKILL);
        return m_child->wait(waitMs).has_value();
    }

private:
    std::unique_ptr<Child> m_child;
    fs::path m_log;
    int m_port = 0;
    int m_discoveryPort = 0;
};

// A command-block reply package; received is false when none came.
struct Reply
{
    bool received = false;
    std::vector<unsigned char> bytes;

    // The package to read values from; it reads the bytes in place.
    CUnpackageBlk unpack() const
    {
        return CUnpackageBlk(const_cast<unsigned char*>(bytes.data()), DWORD(bytes.size()));
    }
    bool has(const char16_t* key) const
    {
        CUnpackageBlk up = unpack();
        void* data = nullptr;
        DWORD length = 0;
        return up.GetData(key, data, length);
    }
    // A 32-bit value, -12345 when missing or of another size.
    int Int(const char16_t* key) const
    {
        CUnpackageBlk up = unpack();
        void* data = nullptr;
        DWORD length = 0;
        std::int32_t v = -12345;
        if (up.GetData(key, data, length) && length == 4)
            std::memcpy(&v, data, 4);
        return v;
    }
    // A text value without its terminating null; "<none>" when missing.
    std::u16string text(const char16_t* key) const
    {
        CUnpackageBlk up = unpack();
        void* data = nullptr;
        DWORD length = 0;
        if (!up.GetData(key, data, length))
            return u"<none>";
        std::u16string out(length / 2 ? length / 2 - 1 : 0, u'\0');
        std::memcpy(out.data(), data, out.size() * 2);
        return out;
    }
    int result() const { return Int(u"m_nResult"); }
    int lastError() const { return Int(u"m_nLastError"); }
    CPersonalInfo contact() const
    {
        CPersonalInfo info;
        contactInto(info);
        return info;
    }
    void contactInto(CPersonalInfo& info) const
    {
        CUnpackageBlk up = unpack();
        info.UnpackData(CxString(u"CPbCmdBlk::m_PInfo"), up);
    }
    // N 32-bit words (a status block); zeros when missing or of another size.
    template<std::size_t N>
    std::array<std::uint32_t, N> words(const char16_t* key) const
    {
        CUnpackageBlk up = unpack();
        std::array<std::uint32_t, N> out{};
        void* data = nullptr;
        DWORD length = 0;
        if (up.GetData(key, data, length) && length == 4 * N)
            std::memcpy(out.data(), data, length);
        return out;
    }
    // The contacts status words.
    std::array<std::uint32_t, 8> status() const { return words<8>(u"CPbCmdBlk::m_PInfoSt"); }
};

// A package with only the routing fields: the block and its command.
inline CPackageBlk routedRequest(const char16_t* block, const char16_t* command)
{
    CPackageBlk p(0);
    p.Add(u"[*VxPackageCommand*]", block);
    p.Add(u"[*VxCommandType*]", command);
    return p;
}

// A contacts request: cmd 4 open, 5 close, 6 read first, 7 read next,
// 8 add, 9 modify, 10 delete, 11 accounts, 12 groups. kind is the record
// kind the package claims.
inline CPackageBlk pbRequest(
    int cmd, int session = 0, std::uint32_t handle = 0, const CPersonalInfo* contact = nullptr, unsigned kind = 0x55AA)
{
    CPackageBlk p(0);
    p.Add(u"CPbCmdBlk::m_nCmdType", kind);
    p.Add(u"CPbCmdBlk::m_nCmd", cmd);
    p.Add(u"CPbCmdBlk::m_nSessionType", session);
    const std::uint8_t status[32] = {};
    p.Add(u"CPbCmdBlk::m_PInfoSt", status, 32);
    p.Add(u"CPbCmdBlk::m_hHandle", handle);
    if (contact)
        contact->PackData(CxString(u"CPbCmdBlk::m_PInfo"), p);
    p.Add(u"[*VxPackageCommand*]", u"CMDBLK_PBOOK");
    p.Add(u"[*VxCommandType*]", u"ALL");
    return p;
}

// What the panel hands the engine: a start string for a queue base name of
// this process, and the name of the queues the engine then serves.
struct PanelStart
{
    std::u16string startString;
    std::u16string queueName;
};

// The engine's agent settings for an agent on 127.0.0.1 at port, without
// discovery or a real adb, and the shared flags an engine start needs.
inline void pointEngineAtAgent(int port)
{
    verdigo::writeLocalAgentSettings(port);
    SetSystemExistFlag(true);
    g_bTerminateThread = 0;
    g_bRestartPhone = 0;
    g_bLaunchUIFunction = 1;
}

inline PanelStart panelStart(const fs::path& programFolder)
{
    int a = 0, b = 0, c = 0, d = 0;
    const std::u16string veyor = (programFolder / "Veyor").u16string();
    GetVersionFromResource(VERTYPE_FILE, veyor.c_str(), &a, &b, &c, &d);
    const std::uint16_t version = PanelVersionNumber(a, b, c, d);

    char base[64];
    std::snprintf(base, sizeof base, "VERDIGO_SYSMSGQUEUE_[%X]", unsigned(compat::currentProcessId()));
    PanelStart start;
    {
        // The queue-name codec hands out its routine while the gate is held.
        compat::NamedMutex gate = compat::NamedMutex::openOrCreate(CodecGateMutexName(CodecGate::Encode));
        start.startString = BuildEngineStartString(base, "1F2E3D4C", version).value_or(u"");
    }
    start.queueName = EngineQueueName(base, version);
    return start;
}

// The host relay's ends of the engine's queues: a package in, its reply out.
class Relay
{
public:
    // Which reply answers a package: the first one for the client, or
    // (after dropping replies left from before) the first with the same
    // routing fields.
    enum class Match { First, SameRouting };

    Relay(const std::u16string& queueName, Match match)
        : m_cmd(std::make_unique<CxSysIDMsgQueue>((queueName + u"-[C->S]").c_str(), 2048, 0, 0))
        , m_reply(std::make_unique<CxSysIDMsgQueue>((queueName + u"-[S->C]").c_str(), 2048, 0, 0))
        , m_match(match)
    { }

    // Closes this side's queues.
    void close()
    {
        m_cmd.reset();
        m_reply.reset();
    }

    Reply exchange(CPackageBlk& package, const char16_t* client)
    {
        Reply reply;
        if (!m_cmd)
            return reply;
        std::u16string block, command;
        if (m_match == Match::SameRouting) {
            CUnpackageBlk sent(const_cast<unsigned char*>(package.GetPackagePtr()), package.GetPackageSize());
            block = routing(sent, u"[*VxPackageCommand*]");
            command = routing(sent, u"[*VxCommandType*]");
            while (void* stale = m_reply->GetMessageW(client, 0, nullptr, 1))
                std::free(stale);
        }
        if (m_cmd->InsertMessage(
                client, const_cast<unsigned char*>(package.GetPackagePtr()), package.GetPackageSize(), 0, nullptr)
            < 0)
            return reply;
        const auto end = std::chrono::steady_clock::now() + kDeadline;
        while (std::chrono::steady_clock::now() < end) {
            MSGQUEUE_INFO info;
            void* got = m_reply->GetMessageW(client, 2000, &info, 1);
            if (!got)
                continue;
            bool same = true;
            if (m_match == Match::SameRouting) {
                CUnpackageBlk up(static_cast<unsigned char*>(got), info.nLength);
                same = routing(up, u"[*VxPackageCommand*]") == block && routing(up, u"[*VxCommandType*]") == command;
            }
            if (same) {
                const auto* bytes = static_cast<unsigned char*>(got);
                reply.bytes.assign(bytes, bytes + info.nLength);
                reply.received = true;
            }
            std::free(got);
            if (same)
                break;
        }
        return reply;
    }

private:
    static std::u16string routing(CUnpackageBlk& package, const char16_t* key)
    {
        void* data = nullptr;
        DWORD length = 0;
        if (!package.GetData(key, data, length))
            return {};
        std::u16string text(length / 2, 0);
        std::memcpy(text.data(), data, text.size() * 2);
        return text.substr(0, text.find(u'\0'));
    }

    std::unique_ptr<CxSysIDMsgQueue> m_cmd;
    std::unique_ptr<CxSysIDMsgQueue> m_reply;
    Match m_match;
};

// The engine program as the panel starts it, with the caller as panel and
// relay. The agent settings are the caller's to write before.
class EngineSession
{
public:
    EngineSession(const fs::path& programFolder, const fs::path& errorLog, const std::string& netns = {})
    {
        const PanelStart start = panelStart(programFolder);
        m_queueName = start.queueName;
        SetSystemExistFlag(true);
        g_bTerminateThread = 0;
        m_relay = std::make_unique<Relay>(start.queueName, Relay::Match::First);
        m_child = std::make_unique<Child>(
            std::vector<std::string>{(programFolder / "Veyor").string(), compat::utf16ToUtf8(start.startString)},
            errorLog, netns);
    }

    // Sets the shutdown flag and waits for the engine to end.
    ~EngineSession()
    {
        m_relay->close();
        g_bTerminateThread = 1;
        if (m_child && !m_child->wait(60000))
            m_child->signal(SIGKILL);
    }

    bool started() const { return m_child && m_child->started(); }
    std::optional<int> wait(int ms) { return m_child->wait(ms); }
    // The base name of the engine's queue pair, for another relay beside ours.
    const std::u16string& queueName() const { return m_queueName; }

    Reply exchange(CPackageBlk& package, const char16_t* client = u"PHONEBK_VD")
    {
        return m_relay->exchange(package, client);
    }

    // Open, accounts, groups, read-first and read-next until the end of the
    // list, close: the contacts in the order read, or empty with the failing
    // reply in failure.
    std::optional<std::vector<CPersonalInfo>> readAllContacts(Reply* failure = nullptr)
    {
        std::vector<CPersonalInfo> contacts;
        const bool read = forEachContact(
            [&contacts](std::uint32_t count) {
                // Room for the count the phone gave, so the records (8 KB each,
                // copied whole) are not copied again each time the list grows.
                contacts.reserve(std::min<std::uint32_t>(count, 100000));
            },
            [&contacts](const CPersonalInfo& contact) { contacts.push_back(contact); }, failure);
        if (!read)
            return std::nullopt;
        return contacts;
    }

    // The same download, each contact read into one record and handed to
    // visit; opened gets the count the phone gave at the open. False, with
    // the failing reply in failure, when a step fails.
    template<class Opened, class Visit>
    bool forEachContact(Opened&& opened, Visit&& visit, Reply* failure = nullptr)
    {
        auto step = [&](CPackageBlk p) -> std::optional<Reply> {
            Reply r = exchange(p);
            if (!r.received || r.result() != 1) {
                if (failure)
                    *failure = r;
                return std::nullopt;
            }
            return r;
        };
        const std::optional<Reply> open = step(pbRequest(4));
        if (!open || !step(pbRequest(11)) || !step(pbRequest(12)))
            return false;
        opened(open->words<8>(u"CPbCmdBlk::m_PInfoSt")[5]);
        CPersonalInfo contact;
        CPackageBlk first = pbRequest(6);
        Reply r = exchange(first);
        while (r.received && r.result() == 1) {
            r.contactInto(contact);
            visit(static_cast<const CPersonalInfo&>(contact));
            CPackageBlk next = pbRequest(7, 0, contact.GetHandle());
            r = exchange(next);
        }
        if (!r.received || r.lastError() != 51) {
            if (failure)
                *failure = r;
            return false;
        }
        return step(pbRequest(5)).has_value();
    }

private:
    std::u16string m_queueName;
    std::unique_ptr<Relay> m_relay;
    std::unique_ptr<Child> m_child;
};

} // namespace verdigo::harness
