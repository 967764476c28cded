// Test support: a real verdigo-agent on 127.0.0.1 with a fresh image under
// the test's VERDIGO_ROOT (sample phone, optional faults), and a phone
// object linked to it over the USB path with ADB stood in. The agent ends
// with the launcher; its exit status is checked.
#pragma once

#include "engine/C_AndroidME.h"
#include "sdk/CxRegSDK.h"
#include "sdk/tests/support/TestRoot.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace enginetest {

class AgentLauncher
{
public:
    explicit AgentLauncher(std::vector<std::string> extra = {}, int sample = 3)
    {
        static int next = 0;
        m_image = std::filesystem::path(std::getenv("VERDIGO_ROOT")) / ("pim-image-" + std::to_string(next++));
        std::filesystem::create_directories(m_image);
        std::vector<std::string> args = {(verdigo::test::programFolder() / "verdigo-agent").string(), "--image",
            m_image.string(), "--port", "0", "--discovery-port", "-1", "--sample", std::to_string(sample)};
        args.insert(args.end(), extra.begin(), extra.end());
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        const std::string log = (m_image / "agent.log").string();
        int out[2];
        if (::pipe2(out, O_CLOEXEC) != 0)
            return;
        m_pid = ::fork();
        if (m_pid == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            ::dup2(out[1], 1);
            const int err = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (err >= 0)
                ::dup2(err, 2);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        ::close(out[1]);
        std::string text;
        char c;
        while (text.empty() || text.back() != '\n') {
            pollfd p{out[0], POLLIN, 0};
            if (::poll(&p, 1, 30000) <= 0 || ::read(out[0], &c, 1) != 1)
                break;
            text += c;
        }
        ::close(out[0]);
        std::sscanf(text.c_str(), "PORT %d", &m_port);
    }

    ~AgentLauncher()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            int status = 0;
            ::waitpid(m_pid, &status, 0);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "agent status " << status;
        }
    }
    AgentLauncher(const AgentLauncher&) = delete;
    AgentLauncher& operator=(const AgentLauncher&) = delete;

    std::uint16_t port() const { return static_cast<std::uint16_t>(m_port); }
    std::filesystem::path database() const { return m_image / "phone.db"; }

private:
    std::filesystem::path m_image;
    pid_t m_pid = -1;
    int m_port = 0;
};

class NoAdb : public engine::CDroidManager
{
public:
    bool RunAdbForward(int) override { return true; }
    bool RunAdbKillServer() override { return true; }
};

// A phone object linked to the agent through the loopback (USB) path.
inline std::unique_ptr<engine::C_AndroidME> LinkedPhone(const AgentLauncher& agent, int* connected = nullptr)
{
    CxRegSDK(HKEY_CURRENT_USER, u"Software\\Veltrax\\Verdigo\\ENGINE")
        .WriteProfileInt(u"Agent", u"LastAddr", int(engine::kLoopbackAddress));
    engine::PhoneOptions options;
    options.manager = std::make_shared<NoAdb>();
    options.agentPort = agent.port();
    auto phone = std::make_unique<engine::C_AndroidME>(options);
    const int result = phone->Connect(u"USB Port", 192);
    if (connected)
        *connected = result;
    return phone;
}

} // namespace enginetest
