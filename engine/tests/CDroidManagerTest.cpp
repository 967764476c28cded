// Agent settings, the stored pairing token and the ADB calls.
#include "engine/CDroidManager.h"
#include "TestFiles.h"
#include "engine/AgentCrypto.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace engine;
using enginetest::root;
using enginetest::slurp;

namespace {

// Checks the agent settings by working on the same stored values from two sides: raw access
// through the section returned here, and a CDroidManager that interprets them. Most tests write on
// one side and read on the other, so the registry section is the state they share. Some
// expectations, such as no token and no last address at the start, hold only if those values are
// absent when the test begins. The ADB tests go one step further and let the manager start a small
// script whose log shows the arguments it was given.
CxRegSDK agentSection()
{
    return CxRegSDK(HKEY_CURRENT_USER, u"Software\\Veltrax\\Verdigo\\ENGINE");
}

// A stand-in ADB that writes its arguments into a file.
std::filesystem::path fakeAdb(const std::filesystem::path& log)
{
    const auto script = root() / "adb";
    // The script appends with >>, so successive calls leave one line each in call order. The file
    // also needs the execute permission set below before it can be started as a program.
    std::ofstream(script) << "#!/bin/sh\necho \"$@\" >> '" << log.string() << "'\n";
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    return script;
}

} // namespace

TEST(CDroidManager, PairingTokenRoundTripsThroughItsCipher)
{
    CDroidManager manager;
    EXPECT_EQ(manager.GetPairingToken(), ""); // none stored
    ASSERT_TRUE(manager.StorePairingToken("4711-\xC3\xA9"));
    EXPECT_EQ(manager.GetPairingToken(), "4711-\xC3\xA9");

    // Stored enciphered, never in clear.
    unsigned char raw[600] = {};
    auto reg = agentSection();
    // The returned n is the stored length, which limits the search below to the bytes really read.
    // The cipher works in blocks of 8 bytes, hence the check on the remainder.
    const DWORD n = reg.GetProfileBinary(u"Agent", u"AuthToken", nullptr, raw, sizeof raw);
    EXPECT_EQ(n % 8, 0u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(raw), n).find("4711"), std::string::npos);
}

TEST(CDroidManager, UnusableStoredTokensReadAsEmpty)
{
    struct Case
    {
        const char* name;
        std::vector<unsigned char> stored;
    };
    // Three bytes cannot be a whole number of 8-byte blocks. Sixteen bytes are exactly two blocks,
    // so the length alone does not rule them out and the deciphered content has to.
    const Case cases[] = {
        {"not a whole block", {1, 2, 3}},
        {"garbage blocks", std::vector<unsigned char>(16, 0x33)},
        {"512 bytes", std::vector<unsigned char>(512, 0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto reg = agentSection();
        reg.WriteProfileBinary(u"Agent", u"AuthToken", c.stored.data(), DWORD(c.stored.size()));
        CDroidManager manager;
        EXPECT_EQ(manager.GetPairingToken(), "");
    }
}

TEST(CDroidManager, TokenKeyPhraseIsASetting)
{
    CDroidManager manager;
    ASSERT_TRUE(manager.StorePairingToken("1234"));
    auto reg = agentSection();
    const unsigned char phrase[] = "another phrase";
    // sizeof counts the terminating zero, so 1 is taken off and 14 bytes are stored. The same
    // manager object must notice the change, which means the phrase is looked up on use and not
    // kept from construction.
    reg.WriteProfileBinary(u"Agent", u"TokenKeyPhrase", phrase, sizeof phrase - 1);
    EXPECT_NE(manager.GetPairingToken(), "1234"); // the old cipher no longer fits
    ASSERT_TRUE(manager.StorePairingToken("1234"));
    EXPECT_EQ(manager.GetPairingToken(), "1234");
    EXPECT_EQ(manager.TokenKeyPhrase(), std::vector<std::uint8_t>(phrase, phrase + sizeof phrase - 1));
    // The two phrases are separate settings: changing the token's leaves the discovery phrase at
    // its default.
    EXPECT_EQ(manager.DiscoveryKeyPhrase(),
        std::vector<std::uint8_t>(
            CDroidManager::kDefaultDiscoveryKey.begin(), CDroidManager::kDefaultDiscoveryKey.end()));
}

TEST(CDroidManager, AddressAndDiscoverySettings)
{
    CDroidManager manager;
    std::uint32_t address = 5;
    EXPECT_FALSE(manager.GetLastAddress(address));
    EXPECT_TRUE(manager.IsAutoDiscoveryOn());
    // The first part of the address is the highest byte: 0xC0A80102 is 192.168.1.2.
    manager.StoreLastAddress(0xC0A80102);
    ASSERT_TRUE(manager.GetLastAddress(address));
    EXPECT_EQ(address, 0xC0A80102u);
    // The all-ones value counts as no address, so GetLastAddress returns false although something
    // was stored.
    manager.StoreLastAddress(0xFFFFFFFF);
    EXPECT_FALSE(manager.GetLastAddress(address));

    auto reg = agentSection();
    reg.WriteProfileInt(u"Agent", u"UseAutoDisc", 0);
    EXPECT_FALSE(manager.IsAutoDiscoveryOn());
}

TEST(CDroidManager, ConnectionTypeIsNormalised)
{
    struct Case
    {
        int stored;
        std::uint32_t capWord0;
        std::uint32_t expected;
    };
    // A stored 3 comes out as 0xFFFF0000, just like that value itself. A stored 0 leaves the
    // choice to the capability word: 0x10001 is passed on, 0x20004 gives 0. A stored 4 is kept,
    // and 8 falls back to 0.
    const Case cases[] = {
        {int(0xFFFF0000u), 0x20004, 0xFFFF0000u},
        {3, 0x20004, 0xFFFF0000u},
        {0, 0x10001, 0x10001},
        {0, 0x20004, 0},
        {4, 0x20004, 4},
        {8, 0x20004, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        auto reg = agentSection();
        reg.WriteProfileInt(u"Agent", u"ConType", c.stored);
        CDroidManager manager;
        EXPECT_EQ(manager.ReadConnectionType(c.capWord0), c.expected);
    }
}

TEST(CDroidManager, AdbRunsByItsConfiguredPathWithAnArgumentVector)
{
    const auto log = root() / "adb.log";
    const auto adb = fakeAdb(log);
    auto reg = agentSection();
    reg.WriteProfileStringW(u"Agent", u"AdbPath", adb.u16string().c_str());
    {
        CDroidManager manager;
        EXPECT_EQ(manager.AdbPath(), adb);
        ASSERT_TRUE(manager.RunAdbForward(21000, 7749));
        EXPECT_TRUE(manager.forwardMade());
    } // the forward made, leaving stops ADB's server
    // Read only after the block has closed, because the second line is written when the manager is
    // destroyed.
    EXPECT_EQ(slurp(log), "forward tcp:21000 tcp:7749\nkill-server\n");
}

TEST(CDroidManager, AdbPathMustBeAnAbsoluteProgram)
{
    // A bare name, a command line with a shell separator, an absolute path where no program
    // exists, and an empty value: RunAdbForward must return false for each and record no forward.
    const char16_t* paths[] = {u"adb", u"adb; touch /tmp/x", u"/nonexistent/adb", u""};
    for (const char16_t* path : paths) {
        SCOPED_TRACE(std::filesystem::path(std::u16string(path)).string());
        auto reg = agentSection();
        reg.WriteProfileStringW(u"Agent", u"AdbPath", path);
        CDroidManager manager;
        EXPECT_FALSE(manager.RunAdbForward(7749, 7749));
        EXPECT_FALSE(manager.forwardMade());
    }
}

TEST(CDroidManager, TokensStoredBeforeThePinStoreStillRead)
{
    // Tokens written with the engine's own cipher must read through the
    // shared PIN store, and the other way round.
    const std::vector<std::uint8_t> phrase(
        CDroidManager::kDefaultTokenKey.begin(), CDroidManager::kDefaultTokenKey.end());
    const std::array<std::uint8_t, 8> zeroIv{};
    // With the zero added below, the lengths are 7, 8 and 21 bytes: less than one 8-byte block,
    // exactly one, and more than two.
    for (const std::string pin : {"123456", "1234567", "12345678901234567890"}) {
        SCOPED_TRACE(pin);
        std::vector<std::uint8_t> plain(pin.begin(), pin.end());
        plain.push_back(0);
        const auto cipher = EncipherBlock(phrase, zeroIv, plain);
        ASSERT_TRUE(cipher);
        auto reg = agentSection();
        reg.WriteProfileBinary(u"Agent", u"AuthToken", cipher->data(), DWORD(cipher->size()));
        CDroidManager manager;
        EXPECT_EQ(manager.GetPairingToken(), pin);

        ASSERT_TRUE(manager.StorePairingToken(pin));
        std::vector<unsigned char> raw(600);
        const DWORD n = reg.GetProfileBinary(u"Agent", u"AuthToken", nullptr, raw.data(), DWORD(raw.size()));
        raw.resize(n);
        // Byte-for-byte equality can be expected because the starting vector is fixed, so the same
        // phrase and token give the same cipher each time.
        EXPECT_EQ(raw, *cipher);
    }
}
