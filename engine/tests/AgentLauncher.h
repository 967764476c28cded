// Test support: a real verdigo-agent with a fresh image under the test's
// VERDIGO_ROOT (sample phone, optional faults and arguments), and a phone
// object linked to it over the USB path with ADB stood in. The agent ends
// with the launcher; its exit status is checked.
#pragma once

#include "TestFiles.h"
#include "UsbPhone.h"
#include "sdk/tests/support/engine/EngineHarness.h"

#include "engine/C_AndroidME.h"
#include "sdk/tests/support/TestRoot.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

namespace enginetest {

struct AgentOptions
{
    int sample = 3; // contacts of the sample phone
    std::vector<std::string> extra; // more arguments: faults, a token file
    std::string address = "127.0.0.1"; // the USB forward's address
    int discoveryPort = -1; // -1: no discovery, 0: a free port
};

class AgentLauncher
{
public:
    explicit AgentLauncher(AgentOptions options = {})
    {
        static int next = 0;
        // The agent writes a sample phone one synced transaction per contact;
        // on a memory file system a large one is made in seconds.
        std::string shm = "/dev/shm/verdigo-agent-XXXXXX";
        if (options.sample > 100 && std::filesystem::is_directory("/dev/shm") && ::mkdtemp(shm.data()))
            m_shm = shm;
        m_image = m_shm.empty() ? root() / ("agent-image-" + std::to_string(next++)) : m_shm;
        verdigo::harness::AgentSetup setup;
        setup.program = verdigo::test::programFolder() / "verdigo-agent";
        setup.image = m_image;
        setup.sample = options.sample;
        setup.address = options.address;
        setup.discoveryPort = options.discoveryPort;
        setup.extra = std::move(options.extra);
        m_process = std::make_unique<verdigo::harness::AgentProcess>(setup);
    }

    ~AgentLauncher()
    {
        if (!m_killed) {
            EXPECT_EQ(m_process->stop(60000), std::optional<int>(0)) << "agent exit code";
        }
        m_process.reset();
        std::error_code ec;
        if (!m_shm.empty())
            std::filesystem::remove_all(m_shm, ec);
    }
    AgentLauncher(const AgentLauncher&) = delete;
    AgentLauncher& operator=(const AgentLauncher&) = delete;

    // Ends the agent at once, as a phone that vanishes: true once it ended.
    bool kill()
    {
        m_killed = true;
        return m_process->kill(30000);
    }

    std::uint16_t port() const { return static_cast<std::uint16_t>(m_process->port()); }
    std::uint16_t discoveryPort() const { return static_cast<std::uint16_t>(m_process->discoveryPort()); }
    std::filesystem::path image() const { return m_image; }
    std::filesystem::path database() const { return m_image / "phone.db"; }
    std::filesystem::path storage() const { return m_image / "storage"; }

private:
    std::filesystem::path m_shm;
    std::filesystem::path m_image;
    std::unique_ptr<verdigo::harness::AgentProcess> m_process;
    bool m_killed = false;
};

// A phone object linked to the agent through the loopback (USB) path.
inline std::unique_ptr<engine::C_AndroidME> LinkedPhone(const AgentLauncher& agent, int* connected = nullptr)
{
    auto phone = usbPhone(agent.port());
    const int result = phone->Connect(u"USB Port", 192);
    if (connected)
        *connected = result;
    return phone;
}

} // namespace enginetest
