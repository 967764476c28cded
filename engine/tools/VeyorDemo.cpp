// veyor-demo: plays the launcher panel and the host's relay for the engine
// until those programs exist. Points the engine at an agent on 127.0.0.1,
// starts Veyor with a start string as the panel builds it, reads the device
// information and every contact through the engine's queues, prints them and
// stops the engine with the shutdown flag. Exits 0 only when all of that
// worked; every failure is said in words, with the engine's error number.
//
//   veyor-demo --agent-port N [--adb PATH] [--list N]
#include "AgentProbe.h"

#include "compat/commonry/Commonry.h"
#include "compat/win/Messages.h"
#include "compat/win/NamedObjects.h"
#include "compat/win/Paths.h"
#include "compat/win/Process.h"
#include "compat/win/StopSignals.h"
#include "compat/win/TextCodec.h"
#include "datamodel/CPersonalInfo.h"
#include "engine/EngineClient.h"
#include "engine/EngineLog.h"
#include "sdk/CPackageBlk.h"
#include "sdk/CUnpackageBlk.h"
#include "sdk/CxRegSDK.h"
#include "sdk/CxSysIDMsgQueue.h"
#include "sdk/MSGQUEUE_INFO.h"
#include "sdk/QueueNameCodec.h"
#include "sdk/ResourceInfo.h"
#include "sdk/StartString.h"

#include <atomic>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

constexpr auto kDeadline = std::chrono::seconds(60);

int readInt(std::vector<unsigned char>& package, const char16_t* key)
{
    CUnpackageBlk up(package.data(), DWORD(package.size()));
    void* data = nullptr;
    DWORD length = 0;
    std::int32_t value = 0;
    if (up.GetData(key, data, length) && length == 4)
        std::memcpy(&value, data, 4);
    return value;
}

std::string readText(std::vector<unsigned char>& package, const char16_t* key)
{
    CUnpackageBlk up(package.data(), DWORD(package.size()));
    void* data = nullptr;
    DWORD length = 0;
    if (!up.GetData(key, data, length) || length < 2)
        return {};
    return compat::utf16ToUtf8(std::u16string(static_cast<const char16_t*>(data), length / 2 - 1));
}

CPackageBlk contactsRequest(int cmd, std::uint32_t handle)
{
    CPackageBlk p(0);
    p.Add(u"CPbCmdBlk::m_nCmdType", 0x55AAu);
    p.Add(u"CPbCmdBlk::m_nCmd", cmd);
    p.Add(u"CPbCmdBlk::m_nSessionType", 0);
    p.Add(u"CPbCmdBlk::m_hHandle", handle);
    p.Add(u"[*VxPackageCommand*]", u"CMDBLK_PBOOK");
    p.Add(u"[*VxCommandType*]", u"ALL");
    return p;
}

std::uint16_t versionNumber(const std::filesystem::path& program)
{
    int a = 0, b = 0, c = 0, d = 0;
    GetVersionFromResource(VERTYPE_FILE, program.u16string().c_str(), &a, &b, &c, &d);
    return PanelVersionNumber(a, b, c, d);
}

constexpr const char* kUsage = "usage: veyor-demo --agent-port N [--adb PATH] [--list N]\n"
                               "Plays the launcher panel and the host's relay: points the engine at the agent on\n"
                               "127.0.0.1:N, starts Veyor, reads the device information and every contact through\n"
                               "the engine, and stops it. Exits 0 when all of that worked, 1 when something failed.\n"
                               "  --agent-port N   port of verdigo-agent on 127.0.0.1 (1-65535; it prints \"PORT n\")\n"
                               "  --adb PATH       program run as ADB for the port forward (default /bin/true: none)\n"
                               "  --list N         contacts to print by name (0-1000000, default 10)\n"
                               "  -h, --help       this text\n";

// The engine's last-error numbers in words.
const char* errorWords(int error)
{
    switch (error) {
    case 0:
        return "no error";
    case 18:
        return "no response from the phone";
    case 20:
        return "the phone's agent failed the request";
    case 50:
        return "command not supported";
    case 51:
        return "end of list";
    case 52:
        return "the phone's store is full";
    case 53:
        return "invalid handle";
    case 54:
        return "phone not connected: the engine is restarting the link, stopping, or has no phone";
    case 59:
        return "not installed";
    case 72:
        return "not that kind of folder";
    case 74:
        return "no such file or folder";
    case 87:
        return "the agent refused the pairing token";
    case 95:
        return "cancelled";
    case 96:
        return "the phone's storage is not ready";
    case 97:
        return "cannot reach the phone's agent";
    default:
        return "unknown error";
    }
}

std::string describeError(int error)
{
    return std::to_string(error) + " (" + errorWords(error) + ")";
}

bool parseNumber(const char* text, int low, int high, int& value)
{
    const char* end = text + std::strlen(text);
    int v = 0;
    const auto parsed = std::from_chars(text, end, v);
    if (parsed.ec != std::errc() || parsed.ptr != end || v < low || v > high)
        return false;
    value = v;
    return true;
}

// Prints why the request failed; true when it was answered.
bool answered(const engine::EngineClient::Result& result, const char* what)
{
    if (result.outcome == engine::EngineClient::Outcome::Replied)
        return true;
    std::fprintf(stderr, "veyor-demo: %s: no reply: %s\n", what, engine::DescribeOutcome(result.outcome));
    return false;
}

compat::NamedMutex gate(CodecGate kind)
{
    return compat::NamedMutex::openOrCreate(CodecGateMutexName(kind));
}

} // namespace

int main(int argc, char** argv)
{
    compat::blockStopSignals(); // before any thread, so the watcher gets them
    compat::usePrivateFileModes();
    int port = 0;
    int list = 10;
    std::string adb = "/bin/true";
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--help" || option == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (option != "--agent-port" && option != "--adb" && option != "--list") {
            std::fprintf(stderr, "veyor-demo: unknown option %s\n%s", option.c_str(), kUsage);
            return 2;
        }
        if (i + 1 >= argc) {
            std::fprintf(stderr, "veyor-demo: %s needs a value\n%s", option.c_str(), kUsage);
            return 2;
        }
        const char* value = argv[++i];
        if (option == "--adb") {
            adb = value;
        } else if (option == "--agent-port" && !parseNumber(value, 1, 0xFFFF, port)) {
            std::fprintf(stderr, "veyor-demo: --agent-port must be a number from 1 to 65535, not \"%s\"\n", value);
            return 2;
        } else if (option == "--list" && !parseNumber(value, 0, 1000000, list)) {
            std::fprintf(stderr, "veyor-demo: --list must be a number from 0 to 1000000, not \"%s\"\n", value);
            return 2;
        }
    }
    if (port == 0) {
        std::fprintf(stderr, "veyor-demo: --agent-port is required\n%s", kUsage);
        return 2;
    }
    if (const std::string problem = commonry::sharedStateProblem(); !problem.empty()) {
        std::fprintf(stderr, "veyor-demo: the engine could not be reached through the suite's shared state: %s\n",
            problem.c_str());
        return 1;
    }
    // Said at once rather than after the engine's 60 s of attempts.
    const auto probe = demo::ProbeAgent(0x7F000001, static_cast<std::uint16_t>(port), 5000);
    if (!probe.agent) {
        std::fprintf(stderr, "veyor-demo: %s\n", probe.why.c_str());
        return 1;
    }

    CxRegSDK reg(HKEY_CURRENT_USER, u"Software\\Veltrax\\Verdigo\\ENGINE");
    reg.WriteProfileInt(u"Agent", u"LastAddr", 0x7F000001);
    reg.WriteProfileInt(u"Agent", u"AgentPort", port);
    reg.WriteProfileInt(u"Agent", u"UseAutoDisc", 0);
    reg.WriteProfileStringW(u"Agent", u"AdbPath", compat::utf8ToUtf16(adb).c_str());
    SetSystemExistFlag(true);
    g_bTerminateThread = 0;
    g_bLaunchUIFunction = 1;

    const auto veyor = compat::programFolder() / "Veyor";
    const std::uint16_t version = versionNumber(veyor);
    char base[64];
    std::snprintf(base, sizeof base, "VERDIGO_SYSMSGQUEUE_[%X]", unsigned(compat::currentProcessId()));
    char key[16];
    std::snprintf(key, sizeof key, "%08X", ~unsigned(compat::currentProcessId()));
    std::u16string startString;
    {
        compat::NamedMutex encodeGate = gate(CodecGate::Encode);
        startString = BuildEngineStartString(base, key, version).value_or(u"");
    }
    const std::u16string queue = EngineQueueName(base, version);

    // Ctrl-C or SIGTERM: the engine is told to stop and the demo ends in
    // order, so neither leaves shared objects behind.
    std::atomic<bool> interrupted{false};
    compat::StopSignalWatch stopWatch([&interrupted](int) {
        interrupted = true;
        g_bTerminateThread = 1;
    });
    std::unique_ptr<compat::Process> process;
    auto exchange = std::make_unique<engine::EngineClient>(queue, [&process] { return process && process->running(); });
    std::string error;
    process = compat::Process::start(veyor, {compat::utf16ToUtf8(startString)}, {}, &error);
    if (!process) {
        std::fprintf(stderr, "veyor-demo: cannot start %s: %s\n", veyor.c_str(), error.c_str());
        return 1;
    }
    const std::string log = engine::EngineLogFile().string();
    std::printf("engine started, queue %s, log %s\n", compat::utf16ToUtf8(queue).c_str(), log.c_str());
    const auto end = std::chrono::steady_clock::now() + kDeadline;
    while (g_nEngineStatus != 3 && process->running() && !interrupted && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    bool ok = true;
    if (g_nEngineStatus != 3) {
        ok = false;
        if (interrupted) {
            std::fprintf(stderr, "veyor-demo: interrupted\n");
        } else if (!process->running()) {
            std::fprintf(stderr, "veyor-demo: the engine ended (status %d) before it connected; see %s\n",
                process->wait(0).value_or(-1), log.c_str());
        } else {
            const auto again = demo::ProbeAgent(0x7F000001, static_cast<std::uint16_t>(port), 5000);
            std::fprintf(stderr,
                "veyor-demo: the engine did not connect to the agent on port %d within %d s: %s; see %s\n", port,
                int(kDeadline.count()),
                again.agent ? "the agent answers, so the engine failed (its log says why)" : again.why.c_str(),
                log.c_str());
        }
    } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        const int battery = g_nBattery;
        const int signal = g_nRSSI;
        std::printf("connected: battery %s, signal %s\n",
            battery < 0 ? "unknown" : (std::to_string(battery) + "%").c_str(),
            signal < 0 ? "unknown" : (std::to_string(signal) + "%").c_str());

        CPackageBlk stats(0);
        stats.Add(u"[*VxPackageCommand*]", u"CMDBLK_DEVINFO");
        stats.Add(u"[*VxCommandType*]", u"CMD_DEVIFO_GETSTATS");
        auto reply = exchange->exchange(stats, u"DEVINFO_VD");
        if (!answered(reply, "device information")) {
            ok = false;
        } else if (readInt(reply.bytes, u"CDevInfoCmdBlk::m_nResult") != 1) {
            std::fprintf(stderr, "veyor-demo: device information failed: error %s\n",
                describeError(readInt(reply.bytes, u"CDevInfoCmdBlk::m_nLastError")).c_str());
            ok = false;
        } else {
            std::printf("phone: %s %s, system %s, agent %s\n",
                readText(reply.bytes, u"CDevInfoCmdBlk::m_devStatm_sPhoneManfrName").c_str(),
                readText(reply.bytes, u"CDevInfoCmdBlk::m_devStatm_sPhoneModelName").c_str(),
                readText(reply.bytes, u"CDevInfoCmdBlk::m_devStatm_sSysVerName").c_str(),
                readText(reply.bytes, u"CDevInfoCmdBlk::m_devStatm_sAgentVerName").c_str());
        }

        CPackageBlk open = contactsRequest(4, 0);
        reply = exchange->exchange(open, u"PHONEBK_VD");
        if (!answered(reply, "open contacts")) {
            ok = false;
        } else if (readInt(reply.bytes, u"m_nResult") != 1) {
            std::fprintf(stderr, "veyor-demo: open contacts failed: error %s\n",
                describeError(readInt(reply.bytes, u"m_nLastError")).c_str());
            ok = false;
        } else {
            int count = 0;
            CPackageBlk first = contactsRequest(6, 0);
            reply = exchange->exchange(first, u"PHONEBK_VD");
            while (reply.outcome == engine::EngineClient::Outcome::Replied && readInt(reply.bytes, u"m_nResult") == 1) {
                CUnpackageBlk up(reply.bytes.data(), DWORD(reply.bytes.size()));
                CPersonalInfo contact;
                contact.UnpackData(CxString(u"CPbCmdBlk::m_PInfo"), up);
                if (count++ < list)
                    std::printf("  %5u  %s\n", unsigned(contact.GetHandle()),
                        compat::utf16ToUtf8(contact.GetDisplayName()).c_str());
                CPackageBlk next = contactsRequest(7, contact.GetHandle());
                reply = exchange->exchange(next, u"PHONEBK_VD");
            }
            if (!answered(reply, "read contacts")) {
                ok = false;
            } else if (const int last = readInt(reply.bytes, u"m_nLastError"); last != 51) {
                std::fprintf(stderr, "veyor-demo: reading contacts stopped after %d: error %s\n", count,
                    describeError(last).c_str());
                ok = false;
            } else {
                std::printf("%d contacts read\n", count);
            }
            CPackageBlk close = contactsRequest(5, 0);
            exchange->exchange(close, u"PHONEBK_VD");
        }
    }

    exchange.reset();
    g_bTerminateThread = 1;
    const auto code = process->wait(60000);
    if (!code) {
        std::fprintf(stderr, "veyor-demo: the engine did not stop within 60 s; killed\n");
        process->signal(9);
        process->wait(5000);
        ok = false;
    } else if (*code != 0) {
        std::fprintf(stderr, "veyor-demo: the engine ended with status %d; see %s\n", *code, log.c_str());
        ok = false;
    } else {
        std::printf("engine stopped\n");
    }
    if (interrupted)
        ok = false;
    SetSystemExistFlag(false);
    // What a killed engine held would outlive the demo; the engine is gone now.
    compat::removeLeftoverObjects();
    if (!ok)
        std::fprintf(stderr, "veyor-demo: FAILED\n");
    return ok ? 0 : 1;
}
