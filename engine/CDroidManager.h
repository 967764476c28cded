// The agent settings (registry section ENGINE\Agent), the ADB port forward
// and the pairing token. ADB runs by its configured absolute path with an
// argument vector, never through a shell. Key phrases the link relies on are
// settings whose defaults are the suite's built-in phrases. The token is
// never logged. One thread at a time (the connection thread).
#pragma once

#include "sdk/CxRegSDK.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace engine {

inline constexpr std::uint32_t kLoopbackAddress = 0x7F000001; // 127.0.0.1: the USB port forward
inline constexpr std::uint16_t kAgentPort = 7749;
// The local port of the USB forward for an agent port: the protocol's port
// becomes this user's own (two users' suites never meet on 127.0.0.1); any
// other port was set on purpose and is kept.
std::uint16_t LoopbackAgentPort(std::uint16_t agentPort);
// The phone's port behind a local forward port (the inverse of the above).
std::uint16_t PhoneAgentPort(std::uint16_t loopbackPort);
inline constexpr std::uint16_t kDiscoveryPort = 7720;
// The suite's registry root under HKEY_CURRENT_USER.
inline constexpr const char16_t* kRegistryRoot = u"Software\\Veltrax\\Verdigo";

class CDroidManager
{
public:
    // Registry root of the suite; the settings live in root\ENGINE\Agent.
    explicit CDroidManager(const char16_t* registryRoot = kRegistryRoot);
    // The process's manager, made on first use and kept to the end of the
    // process (when ADB's server is stopped if a forward was made).
    static std::shared_ptr<CDroidManager> Shared();
    virtual ~CDroidManager();
    CDroidManager(const CDroidManager&) = delete;
    CDroidManager& operator=(const CDroidManager&) = delete;

    // "adb forward tcp:LOCAL tcp:PHONE"; false when ADB cannot be started or
    // does not end within its deadline.
    virtual bool RunAdbForward(int localPort, int phonePort);
    // "adb kill-server", at most 2000 ms.
    virtual bool RunAdbKillServer();

    // The stored token (through the PIN store the host's connection dialog
    // writes with); empty when it is missing, 512 bytes or longer, or does
    // not decipher.
    std::string GetPairingToken();
    // What the host's connection dialog does: the token with its zero,
    // enciphered with the token key phrase.
    bool StorePairingToken(const std::string& token);
    bool IsAutoDiscoveryOn();
    bool GetLastAddress(std::uint32_t& address);
    void StoreLastAddress(std::uint32_t address);
    std::uint32_t ReadConnectionType(std::uint32_t connCapWord0);

    std::filesystem::path AdbPath();
    std::vector<std::uint8_t> DiscoveryKeyPhrase();
    std::vector<std::uint8_t> TokenKeyPhrase();
    bool forwardMade() const { return m_forwardMade; }

    static const std::array<std::uint8_t, 16> kDefaultDiscoveryKey;
    static const std::array<std::uint8_t, 16> kDefaultTokenKey;
    static const std::array<std::uint8_t, 8> kDiscoveryIv;

private:
    std::vector<std::uint8_t> keyPhrase(const char16_t* value, const std::array<std::uint8_t, 16>& fallback);

    CxRegSDK m_reg;
    std::u16string m_root;
    bool m_forwardMade = false;
};

} // namespace engine
