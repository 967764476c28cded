/*
 * Reads and writes the agent's settings, handles the pairing token and runs ADB for the USB link.
 * Plain settings come from the Agent section through m_reg, while the token and its key phrase go
 * through a PinStore made on the same root for each call; no method here keeps a copy of what it
 * read. The one state that changes is m_forwardMade, which ties a forward to the later stop of
 * ADB's server.
 */
#include "engine/CDroidManager.h"

#include "compat/commonry/Commonry.h"
#include "compat/net/ChildProgram.h"
#include "compat/win/TextCodec.h"
#include "sdk/CxLogMsg.h"
#include "sdk/PinStore.h"

namespace engine {

namespace {

constexpr const char16_t* kSection = u"Agent";
constexpr int kAdbForwardTimeoutMs = 30000; // a hung ADB must not hang the link set-up
constexpr int kAdbKillTimeoutMs = 2000;

std::u16string basePath(const char16_t* root)
{
    return std::u16string(root) + u"\\ENGINE";
}

} // namespace

const std::array<std::uint8_t, 16> CDroidManager::kDefaultDiscoveryKey
    = {'T', 'i', 'g', 'e', 'r', 0, 'H', 'a', 't', 'e', 's', 0, 'C', 'o', 'r', 'n'};
const std::array<std::uint8_t, 16> CDroidManager::kDefaultTokenKey = basalt::PinStore::kDefaultKeyPhrase;
const std::array<std::uint8_t, 8> CDroidManager::kDiscoveryIv = {0x04, 0x06, 0x01, 0x07, 0x02, 0x00, 0x05, 0x03};

CDroidManager::CDroidManager(const char16_t* registryRoot)
    : m_reg(HKEY_CURRENT_USER, basePath(registryRoot).c_str())
    , m_root(registryRoot)
{ }

std::shared_ptr<CDroidManager> CDroidManager::Shared()
{
    static const std::shared_ptr<CDroidManager> manager = std::make_shared<CDroidManager>();
    return manager;
}

// Inside a destructor the virtual call reaches this class's own RunAdbKillServer, even if a
// derived class overrides it.
CDroidManager::~CDroidManager()
{
    if (m_forwardMade)
        RunAdbKillServer();
}

std::filesystem::path CDroidManager::AdbPath()
{
    const CxString path = m_reg.GetProfileStringW(kSection, u"AdbPath", u"/usr/bin/adb");
    return std::filesystem::path(compat::utf16ToUtf8(static_cast<const char16_t*>(path)));
}

bool CDroidManager::RunAdbForward(int port)
{
    const std::string endpoint = "tcp:" + std::to_string(port);
    const int code = compat::net::runProgram(AdbPath(), {"forward", endpoint, endpoint}, kAdbForwardTimeoutMs);
    if (code < 0)
        return false;
    m_forwardMade = true;
    return true;
}

bool CDroidManager::RunAdbKillServer()
{
    const int code = compat::net::runProgram(AdbPath(), {"kill-server"}, kAdbKillTimeoutMs);
    // Cleared even when the program fails, so the destructor does not try again after an explicit
    // call.
    m_forwardMade = false;
    return code >= 0;
}

std::vector<std::uint8_t> CDroidManager::keyPhrase(const char16_t* value, const std::array<std::uint8_t, 16>& fallback)
{
    // A phrase of any length up to 256 bytes; a missing value is the default.
    std::vector<std::uint8_t> phrase(256);
    const DWORD n = m_reg.GetProfileBinary(kSection, value, nullptr, phrase.data(), DWORD(phrase.size()));
    if (n == 0 || n >= phrase.size())
        return std::vector<std::uint8_t>(fallback.begin(), fallback.end());
    phrase.resize(n);
    return phrase;
}

std::vector<std::uint8_t> CDroidManager::DiscoveryKeyPhrase()
{
    return keyPhrase(u"DiscoveryKeyPhrase", kDefaultDiscoveryKey);
}

std::vector<std::uint8_t> CDroidManager::TokenKeyPhrase()
{
    return basalt::PinStore(m_root.c_str()).KeyPhrase();
}

std::string CDroidManager::GetPairingToken()
{
    bool damaged = false;
    std::string token = basalt::PinStore(m_root.c_str()).Read(&damaged);
    // An unreadable token is reported here without its text, and the caller still goes on with
    // what Read returned.
    if (damaged && g_pDbgEng)
        g_pDbgEng->LogMsg(u"CDroidManager: the stored pairing token cannot be read; pairing without one\n");
    return token;
}

bool CDroidManager::StorePairingToken(const std::string& token)
{
    return basalt::PinStore(m_root.c_str()).Write(token);
}

bool CDroidManager::IsAutoDiscoveryOn()
{
    return m_reg.GetProfileIntW(kSection, u"UseAutoDisc", 1) != 0;
}

bool CDroidManager::GetLastAddress(std::uint32_t& address)
{
    const auto value = static_cast<std::uint32_t>(m_reg.GetProfileIntW(kSection, u"LastAddr", 0));
    // 0 is also the default for a missing value, so both marks mean no address, and the caller's
    // variable is left untouched.
    if (value == 0 || value == 0xFFFFFFFFu)
        return false;
    address = value;
    return true;
}

void CDroidManager::StoreLastAddress(std::uint32_t address)
{
    m_reg.WriteProfileInt(kSection, u"LastAddr", static_cast<int>(address));
}

std::uint32_t CDroidManager::ReadConnectionType(std::uint32_t connCapWord0)
{
    auto type = static_cast<std::uint32_t>(m_reg.GetProfileIntW(kSection, u"ConType", int(0xFFFF0000u)));
    if (type == 0)
        type = 0x10001;
    else if (type == 3)
        type = 0xFFFF0000u;
    // This value, also the default and the result of a stored 3, skips the capability test below.
    if (type == 0xFFFF0000u)
        return type;
    // Every bit of the type must be in the capability word: a stored 0 becomes 0x10001, which
    // passes with 0x10003 but gives 0 with 0x00001.
    return (type & connCapWord0) == type ? type : 0;
}

} // namespace engine
