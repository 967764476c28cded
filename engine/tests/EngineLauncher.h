// Test support: the Veyor program as the panel starts it (start string,
// queue name, the agent's port in the settings), with the test as panel and
// host relay exchanging command-block packages over the system queues.
// Every wait has a deadline.
#pragma once

#include "compat/commonry/Commonry.h"
#include "compat/win/NamedObjects.h"
#include "compat/win/Process.h"
#include "compat/win/TextCodec.h"
#include "engine/StartString.h"
#include "sdk/CPackageBlk.h"
#include "sdk/CUnpackageBlk.h"
#include "sdk/CxRegSDK.h"
#include "sdk/CxSysIDMsgQueue.h"
#include "sdk/MSGQUEUE_INFO.h"
#include "sdk/ResourceInfo.h"
#include "sdk/tests/support/TestRoot.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace enginetest {

class EngineLauncher
{
public:
    static constexpr auto kDeadline = std::chrono::seconds(120);

    explicit EngineLauncher(int agentPort)
    {
        CxRegSDK reg(HKEY_CURRENT_USER, u"Software\\Veltrax\\Verdigo\\ENGINE");
        reg.WriteProfileInt(u"Agent", u"LastAddr", 0x7F000001);
        reg.WriteProfileInt(u"Agent", u"AgentPort", agentPort);
        reg.WriteProfileInt(u"Agent", u"UseAutoDisc", 0);
        reg.WriteProfileStringW(u"Agent", u"AdbPath", u"/bin/true");
        SetSystemExistFlag(true);
        g_bLaunchUIFunction = 1;

        int a = 0, b = 0, c = 0, d = 0;
        const std::u16string veyor = (verdigo::test::programFolder() / "Veyor").u16string();
        GetVersionFromResource(VERTYPE_FILE, veyor.c_str(), &a, &b, &c, &d);
        const std::uint16_t version = engine::PanelVersionNumber(a, b, c, d);
        char base[64];
        std::snprintf(base, sizeof base, "VERDIGO_SYSMSGQUEUE_[%X]", unsigned(::getpid()));
        std::u16string startString;
        {
            // The codec's gate, as the panel holds it while encoding.
            char name[96];
            std::snprintf(name, sizeof name, "CX_IDKEY_FMT_%s_%d", "CX_METHOD_TYPE+", int(::getpid()));
            compat::NamedMutex gate = compat::NamedMutex::openOrCreate(std::u16string(name, name + std::strlen(name)));
            startString = engine::BuildEngineStartString(base, "1F2E3D4C", version).value_or(u"");
        }
        const std::u16string queue = engine::EngineQueueName(base, version);
        m_cmd = std::make_unique<CxSysIDMsgQueue>((queue + u"-[C->S]").c_str(), 2048, 0, 0);
        m_reply = std::make_unique<CxSysIDMsgQueue>((queue + u"-[S->C]").c_str(), 2048, 0, 0);
        std::string error;
        m_process = compat::Process::start(
            verdigo::test::programFolder() / "Veyor", {compat::utf16ToUtf8(startString)}, {}, &error);
        EXPECT_TRUE(m_process) << error;
    }

    ~EngineLauncher()
    {
        m_cmd.reset();
        m_reply.reset();
        g_bTerminateThread = 1;
        if (m_process && m_process->running() && !m_process->wait(60000))
            m_process->signal(SIGKILL);
    }
    EngineLauncher(const EngineLauncher&) = delete;
    EngineLauncher& operator=(const EngineLauncher&) = delete;

    bool connected()
    {
        const auto end = std::chrono::steady_clock::now() + kDeadline;
        while (g_nEngineStatus != 3) {
            if (std::chrono::steady_clock::now() > end)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    }

    // Sends the package and waits for the reply with the same routing
    // fields; empty when none came before the deadline.
    std::vector<unsigned char> exchange(CPackageBlk& package, const char16_t* client)
    {
        CUnpackageBlk sent(const_cast<unsigned char*>(package.GetPackagePtr()), package.GetPackageSize());
        const std::u16string block = routing(sent, u"[*VxPackageCommand*]");
        const std::u16string command = routing(sent, u"[*VxCommandType*]");
        while (void* stale = m_reply->GetMessageW(client, 0, nullptr, 1))
            std::free(stale);
        std::vector<unsigned char> reply;
        if (m_cmd->InsertMessage(
                client, const_cast<unsigned char*>(package.GetPackagePtr()), package.GetPackageSize(), 0, nullptr)
            < 0)
            return reply;
        const auto end = std::chrono::steady_clock::now() + kDeadline;
        while (reply.empty() && std::chrono::steady_clock::now() < end) {
            MSGQUEUE_INFO info;
            void* got = m_reply->GetMessageW(client, 2000, &info, 1);
            if (!got)
                continue;
            CUnpackageBlk up(static_cast<unsigned char*>(got), info.nLength);
            if (routing(up, u"[*VxPackageCommand*]") == block && routing(up, u"[*VxCommandType*]") == command) {
                const auto* bytes = static_cast<unsigned char*>(got);
                reply.assign(bytes, bytes + info.nLength);
            }
            std::free(got);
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
    std::unique_ptr<compat::Process> m_process;
};

} // namespace enginetest
