// veyor-demo: plays the launcher panel and the host's relay for the engine
// until those programs exist. Points the engine at an agent on 127.0.0.1,
// starts Veyor with a start string as the panel builds it, reads the device
// information and every contact through the engine's queues, prints them and
// stops the engine with the shutdown flag.
//
//   veyor-demo --agent-port N [--adb PATH] [--list N]
#include "compat/commonry/Commonry.h"
#include "compat/win/Messages.h"
#include "compat/win/NamedObjects.h"
#include "compat/win/Process.h"
#include "compat/win/TextCodec.h"
#include "datamodel/CPersonalInfo.h"
#include "engine/StartString.h"
#include "sdk/CPackageBlk.h"
#include "sdk/CUnpackageBlk.h"
#include "sdk/CxRegSDK.h"
#include "sdk/CxSysIDMsgQueue.h"
#include "sdk/MSGQUEUE_INFO.h"
#include "sdk/ResourceInfo.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

constexpr auto kDeadline = std::chrono::seconds(60);

struct Exchange
{
    explicit Exchange(const std::u16string& queue)
        : commands((queue + u"-[C->S]").c_str(), 2048, 0, 0)
        , replies((queue + u"-[S->C]").c_str(), 2048, 0, 0)
    { }

    CxSysIDMsgQueue commands;
    CxSysIDMsgQueue replies;

    // The reply package for the request, or empty after the deadline.
    std::vector<unsigned char> send(CPackageBlk& request, const char16_t* client)
    {
        std::vector<unsigned char> out;
        if (commands.InsertMessage(
                client, const_cast<unsigned char*>(request.GetPackagePtr()), request.GetPackageSize(), 0, nullptr)
            < 0)
            return out;
        const auto end = std::chrono::steady_clock::now() + kDeadline;
        while (out.empty() && std::chrono::steady_clock::now() < end) {
            MSGQUEUE_INFO info;
            if (void* got = replies.GetMessageW(client, 2000, &info, 1)) {
                const auto* bytes = static_cast<unsigned char*>(got);
                out.assign(bytes, bytes + info.nLength);
                std::free(got);
            }
        }
        return out;
    }
};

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
    return engine::PanelVersionNumber(a, b, c, d);
}

compat::NamedMutex gate(const char* kind)
{
    char name[96];
    std::snprintf(name, sizeof name, "CX_IDKEY_FMT_%s_%d", kind, int(compat::currentProcessId()));
    return compat::NamedMutex::openOrCreate(std::u16string(name, name + std::strlen(name)));
}

} // namespace

int main(int argc, char** argv)
{
    int port = 0;
    int list = 10;
    std::string adb = "/bin/true";
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--agent-port")
            port = std::atoi(argv[i + 1]);
        else if (option == "--adb")
            adb = argv[i + 1];
        else if (option == "--list")
            list = std::atoi(argv[i + 1]);
    }
    if (port <= 0 || port > 0xFFFF) {
        std::fprintf(stderr, "usage: veyor-demo --agent-port N [--adb PATH] [--list N]\n");
        return 2;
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
        compat::NamedMutex encodeGate = gate("CX_METHOD_TYPE+");
        startString = engine::BuildEngineStartString(base, key, version).value_or(u"");
    }
    const std::u16string queue = engine::EngineQueueName(base, version);
    auto exchange = std::make_unique<Exchange>(queue);

    std::string error;
    auto process = compat::Process::start(veyor, {compat::utf16ToUtf8(startString)}, {}, &error);
    if (!process) {
        std::fprintf(stderr, "cannot start %s: %s\n", veyor.c_str(), error.c_str());
        return 1;
    }
    std::printf("engine started, queue %s\n", compat::utf16ToUtf8(queue).c_str());
    const auto end = std::chrono::steady_clock::now() + kDeadline;
    while (g_nEngineStatus != 3 && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    int rc = 0;
    if (g_nEngineStatus != 3) {
        std::fprintf(stderr, "the engine did not connect to the agent on port %d\n", port);
        rc = 1;
    } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        std::printf("connected: battery %d%%, signal %d%%\n", int(g_nBattery), int(g_nRSSI));

        CPackageBlk stats(0);
        stats.Add(u"[*VxPackageCommand*]", u"CMDBLK_DEVINFO");
        stats.Add(u"[*VxCommandType*]", u"CMD_DEVIFO_GETSTATS");
        auto reply = exchange->send(stats, u"DEVINFO_VD");
        std::printf("phone: %s %s, system %s, agent %s\n",
            readText(reply, u"CDevInfoCmdBlk::m_devStatm_sPhoneManfrName").c_str(),
            readText(reply, u"CDevInfoCmdBlk::m_devStatm_sPhoneModelName").c_str(),
            readText(reply, u"CDevInfoCmdBlk::m_devStatm_sSysVerName").c_str(),
            readText(reply, u"CDevInfoCmdBlk::m_devStatm_sAgentVerName").c_str());

        CPackageBlk open = contactsRequest(4, 0);
        exchange->send(open, u"PHONEBK_VD");
        int count = 0;
        CPackageBlk first = contactsRequest(6, 0);
        reply = exchange->send(first, u"PHONEBK_VD");
        while (!reply.empty() && readInt(reply, u"m_nResult") == 1) {
            CUnpackageBlk up(reply.data(), DWORD(reply.size()));
            CPersonalInfo contact;
            contact.UnpackData(CxString(u"CPbCmdBlk::m_PInfo"), up);
            if (count++ < list)
                std::printf("  %5u  %s\n", unsigned(contact.GetHandle()),
                    compat::utf16ToUtf8(contact.GetDisplayName()).c_str());
            CPackageBlk next = contactsRequest(7, contact.GetHandle());
            reply = exchange->send(next, u"PHONEBK_VD");
        }
        std::printf("%d contacts read (last error %d)\n", count, reply.empty() ? -1 : readInt(reply, u"m_nLastError"));
        CPackageBlk close = contactsRequest(5, 0);
        exchange->send(close, u"PHONEBK_VD");
    }

    exchange.reset();
    g_bTerminateThread = 1;
    const auto code = process->wait(60000);
    std::printf("engine stopped (%s)\n", code ? std::to_string(*code).c_str() : "still running");
    SetSystemExistFlag(false);
    return code ? rc : 1;
}
