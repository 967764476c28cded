// Real processes for end-to-end runs (tests and benchmarks): verdigo-agent
// with a phone image, Veyor started with a start string as the panel builds
// it, and a client that sends command-block packages through the system
// queues as the host's relay does. Either may run inside a network
// namespace. No test framework here: failures come back as values.
#pragma once

#include "compat/commonry/Commonry.h"
#include "compat/win/NamedObjects.h"
#include "compat/win/TextCodec.h"
#include "datamodel/CPersonalInfo.h"
#include "engine/StartString.h"
#include "sdk/CPackageBlk.h"
#include "sdk/CUnpackageBlk.h"
#include "sdk/CxSysIDMsgQueue.h"
#include "sdk/MSGQUEUE_INFO.h"
#include "sdk/ResourceInfo.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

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

// Every wait has a deadline, so a fault shows as a failure, never a hang.
inline constexpr auto kDeadline = std::chrono::seconds(120);

template<class Condition>
bool waitUntil(Condition condition, std::chrono::milliseconds limit = kDeadline)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// A program run by absolute path with an argument vector, optionally inside
// a named network namespace; its stdout is read here, its stderr goes to a
// file. Killed with its parent, and by the destructor if still running.
class Child
{
public:
    Child(const std::vector<std::string>& args, const fs::path& errorLog, const std::string& netns = {})
    {
        std::vector<std::string> copy = args;
        std::vector<char*> argv;
        for (auto& a : copy)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        const std::string log = errorLog.string();
        const std::string nsPath = netns.empty() ? std::string() : "/run/netns/" + netns;
        int out[2];
        if (argv.size() < 2 || ::pipe2(out, O_CLOEXEC) != 0)
            return;
        m_pid = ::fork();
        if (m_pid == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (!nsPath.empty()) {
                const int ns = ::open(nsPath.c_str(), O_RDONLY | O_CLOEXEC);
                if (ns < 0 || ::setns(ns, CLONE_NEWNET) != 0)
                    ::_exit(126);
            }
            ::dup2(out[1], 1);
            const int err = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            if (err >= 0)
                ::dup2(err, 2);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        ::close(out[1]);
        if (m_pid < 0) {
            ::close(out[0]);
            return;
        }
        m_out = out[0];
    }

    ~Child()
    {
        if (m_pid > 0 && !m_code) {
            ::kill(m_pid, SIGKILL);
            int status = 0;
            ::waitpid(m_pid, &status, 0);
        }
        if (m_out >= 0)
            ::close(m_out);
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    bool started() const { return m_pid > 0; }

    // One line of the child's stdout, without its newline; empty at the end
    // or after timeoutMs.
    std::string readLine(int timeoutMs)
    {
        std::string text;
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        char c;
        while (m_out >= 0) {
            const auto left
                = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
            pollfd p{m_out, POLLIN, 0};
            if (left <= 0 || ::poll(&p, 1, int(left)) <= 0 || ::read(m_out, &c, 1) != 1)
                return {};
            if (c == '\n')
                return text;
            text += c;
        }
        return text;
    }

    void signal(int sig)
    {
        if (m_pid > 0 && !m_code)
            ::kill(m_pid, sig);
    }

    // The exit code (128 + signal when killed), or empty after ms.
    std::optional<int> wait(int ms)
    {
        if (m_pid <= 0)
            return std::nullopt;
        waitUntil(
            [this] {
                if (m_code)
                    return true;
                int status = 0;
                if (::waitpid(m_pid, &status, WNOHANG) == m_pid)
                    m_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                return m_code.has_value();
            },
            std::chrono::milliseconds(ms));
        return m_code;
    }

private:
    pid_t m_pid = -1;
    int m_out = -1;
    std::optional<int> m_code;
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

// verdigo-agent, ready once port() is not 0.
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
    }
    ~AgentProcess()
    {
        m_child->signal(SIGTERM);
        m_child->wait(30000);
    }

    int port() const { return m_port; }
    const fs::path& log() const { return m_log; }

private:
    std::unique_ptr<Child> m_child;
    fs::path m_log;
    int m_port = 0;
};

// A command-block reply package.
struct Reply
{
    bool received = false;
    std::vector<unsigned char> bytes;

    int Int(const char16_t* key) const
    {
        CUnpackageBlk up(const_cast<unsigned char*>(bytes.data()), DWORD(bytes.size()));
        void* data = nullptr;
        DWORD length = 0;
        std::int32_t v = -12345;
        if (up.GetData(key, data, length) && length == 4)
            std::memcpy(&v, data, 4);
        return v;
    }
    int result() const { return Int(u"m_nResult"); }
    int lastError() const { return Int(u"m_nLastError"); }
    CPersonalInfo contact() const
    {
        CUnpackageBlk up(const_cast<unsigned char*>(bytes.data()), DWORD(bytes.size()));
        CPersonalInfo info;
        info.UnpackData(CxString(u"CPbCmdBlk::m_PInfo"), up);
        return info;
    }
};

// A contacts request: cmd 4 open, 5 close, 6 read first, 7 read next,
// 11 accounts, 12 groups.
inline CPackageBlk pbRequest(int cmd, int session = 0, std::uint32_t handle = 0)
{
    CPackageBlk p(0);
    p.Add(u"CPbCmdBlk::m_nCmdType", 0x55AAu);
    p.Add(u"CPbCmdBlk::m_nCmd", cmd);
    p.Add(u"CPbCmdBlk::m_nSessionType", session);
    const std::uint8_t status[32] = {};
    p.Add(u"CPbCmdBlk::m_PInfoSt", status, 32);
    p.Add(u"CPbCmdBlk::m_hHandle", handle);
    p.Add(u"[*VxPackageCommand*]", u"CMDBLK_PBOOK");
    p.Add(u"[*VxCommandType*]", u"ALL");
    return p;
}

// The engine program as the panel starts it, with the caller as panel and
// relay. The agent settings are the caller's to write before.
class EngineSession
{
public:
    EngineSession(const fs::path& programFolder, const fs::path& errorLog, const std::string& netns = {})
    {
        int a = 0, b = 0, c = 0, d = 0;
        const std::u16string veyor = (programFolder / "Veyor").u16string();
        GetVersionFromResource(VERTYPE_FILE, veyor.c_str(), &a, &b, &c, &d);
        const std::uint16_t version = engine::PanelVersionNumber(a, b, c, d);

        char base[64];
        std::snprintf(base, sizeof base, "VERDIGO_SYSMSGQUEUE_[%X]", unsigned(::getpid()));
        std::u16string startString;
        {
            // The queue-name codec hands out its routine while the gate is held.
            char name[96];
            std::snprintf(name, sizeof name, "CX_IDKEY_FMT_%s_%d", "CX_METHOD_TYPE+", int(::getpid()));
            compat::NamedMutex gate = compat::NamedMutex::openOrCreate(std::u16string(name, name + std::strlen(name)));
            startString = engine::BuildEngineStartString(base, "1F2E3D4C", version).value_or(u"");
        }
        const std::u16string queue = engine::EngineQueueName(base, version);
        SetSystemExistFlag(true);
        g_bTerminateThread = 0;
        m_cmd = std::make_unique<CxSysIDMsgQueue>((queue + u"-[C->S]").c_str(), 2048, 0, 0);
        m_reply = std::make_unique<CxSysIDMsgQueue>((queue + u"-[S->C]").c_str(), 2048, 0, 0);
        m_child = std::make_unique<Child>(
            std::vector<std::string>{(programFolder / "Veyor").string(), compat::utf16ToUtf8(startString)}, errorLog,
            netns);
    }

    // Sets the shutdown flag and waits for the engine to end.
    ~EngineSession()
    {
        m_cmd.reset();
        m_reply.reset();
        g_bTerminateThread = 1;
        if (m_child && !m_child->wait(60000))
            m_child->signal(SIGKILL);
    }

    bool started() const { return m_child && m_child->started(); }
    std::optional<int> wait(int ms) { return m_child->wait(ms); }

    Reply exchange(CPackageBlk& package, const char16_t* client = u"PHONEBK_VD")
    {
        Reply reply;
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
            const auto* bytes = static_cast<unsigned char*>(got);
            reply.bytes.assign(bytes, bytes + info.nLength);
            reply.received = true;
            std::free(got);
            break;
        }
        return reply;
    }

    // Open, accounts, groups, read-first and read-next until the end of the
    // list, close: the contacts in the order read, or empty with the failing
    // reply in failure.
    std::optional<std::vector<CPersonalInfo>> readAllContacts(Reply* failure = nullptr)
    {
        std::vector<CPersonalInfo> contacts;
        auto step = [&](CPackageBlk p) -> std::optional<Reply> {
            Reply r = exchange(p);
            if (!r.received || r.result() != 1) {
                if (failure)
                    *failure = r;
                return std::nullopt;
            }
            return r;
        };
        if (!step(pbRequest(4)) || !step(pbRequest(11)) || !step(pbRequest(12)))
            return std::nullopt;
        CPackageBlk first = pbRequest(6);
        Reply r = exchange(first);
        while (r.received && r.result() == 1) {
            contacts.push_back(r.contact());
            CPackageBlk next = pbRequest(7, 0, contacts.back().GetHandle());
            r = exchange(next);
        }
        if (!r.received || r.lastError() != 51) {
            if (failure)
                *failure = r;
            return std::nullopt;
        }
        if (!step(pbRequest(5)))
            return std::nullopt;
        return contacts;
    }

private:
    std::unique_ptr<CxSysIDMsgQueue> m_cmd;
    std::unique_ptr<CxSysIDMsgQueue> m_reply;
    std::unique_ptr<Child> m_child;
};

} // namespace verdigo::harness
