/*
 * Stores PINs encrypted in the registry and reads them back, checking the cipher's length, damaged
 * values, a changed key phrase and the in-place routines below the store. PinStore works from the
 * root key, while the helpers reach the same values directly under its ENGINE subkey, so both
 * spellings of the path must stay in step.
 */
#include "sdk/PinStore.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr char16_t kRoot[] = u"Software\\Veltrax\\Verdigo";

CxRegSDK agent()
{
    return CxRegSDK(HKEY_CURRENT_USER, u"Software\\Veltrax\\Verdigo\\ENGINE");
}

// The buffer is larger than any token these tests store; a read that fills it completely is
// treated as no token.
std::vector<unsigned char> storedToken()
{
    std::vector<unsigned char> raw(600);
    const DWORD n = agent().GetProfileBinary(u"Agent", u"AuthToken", nullptr, raw.data(), DWORD(raw.size()));
    raw.resize(n == raw.size() ? 0 : n);
    return raw;
}

} // namespace

TEST(PinStore, CipherLengthFollowsThePinWithItsZero)
{
    // The PIN with its terminating zero, padded up to whole 8-byte blocks.
    const struct
    {
        // Padding adds at least one byte: 6 digits and the zero make 7 bytes and fit one block,
        // but 7 digits make 8 and need a second.
        std::size_t digits;
        std::size_t stored;
    } cases[] = {{6, 8}, {7, 16}, {15, 24}, {20, 24}}; // a whole block of padding after 16
    for (const auto& c : cases) {
        SCOPED_TRACE(c.digits);
        basalt::PinStore store(kRoot);
        const std::string pin(c.digits, '7');
        ASSERT_TRUE(store.Write(pin));
        const auto raw = storedToken();
        EXPECT_EQ(raw.size(), c.stored);
        EXPECT_EQ(std::string(raw.begin(), raw.end()).find("777"), std::string::npos); // never in clear
        EXPECT_EQ(store.Read(), pin);
    }
}

TEST(PinStore, DamagedOrMissingTokensReadAsEmpty)
{
    const struct
    {
        const char* name;
        std::vector<unsigned char> stored;
        bool damaged;
    } cases[] = {
        {"not a whole block", {1, 2, 3}, true},
        {"garbage blocks", std::vector<unsigned char>(16, 0x33), true},
        {"512 bytes", std::vector<unsigned char>(512, 0), false},
    };
    {
        // The flag starts opposite to the expected value, here and in the loop, so Read must
        // really set it. This check comes before the loop because the loop stores tokens.
        bool damaged = true;
        EXPECT_EQ(basalt::PinStore(kRoot).Read(&damaged), "");
        EXPECT_FALSE(damaged) << "nothing stored is not damage";
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        agent().WriteProfileBinary(u"Agent", u"AuthToken", c.stored.data(), DWORD(c.stored.size()));
        bool damaged = !c.damaged;
        EXPECT_EQ(basalt::PinStore(kRoot).Read(&damaged), "");
        EXPECT_EQ(damaged, c.damaged);
    }
}

TEST(PinStore, KeyPhraseIsASettingWithTheBuiltInDefault)
{
    basalt::PinStore store(kRoot);
    EXPECT_EQ(store.KeyPhrase(),
        std::vector<std::uint8_t>(
            basalt::PinStore::kDefaultKeyPhrase.begin(), basalt::PinStore::kDefaultKeyPhrase.end()));
    ASSERT_TRUE(store.Write("1234"));
    const unsigned char phrase[] = "another phrase";
    // The literal's terminating zero is left out of the phrase.
    agent().WriteProfileBinary(u"Agent", u"TokenKeyPhrase", phrase, sizeof phrase - 1);
    // The same store object notices the new phrase, so it cannot be keeping the one from its
    // construction.
    EXPECT_NE(store.Read(), "1234"); // the old cipher no longer fits
    ASSERT_TRUE(store.Write("1234"));
    EXPECT_EQ(store.Read(), "1234");
}

TEST(PinStore, InPlaceCallsRefuseWhatDoesNotFit)
{
    const std::vector<std::uint8_t> phrase(
        basalt::PinStore::kDefaultKeyPhrase.begin(), basalt::PinStore::kDefaultKeyPhrase.end());
    // Eight digits and the zero make 9 bytes, padded to 16; the spare room is for that padding.
    // The length goes in as plain size and comes back as cipher size.
    unsigned char buffer[16] = {'1', '2', '3', '4', '5', '6', '7', '8', 0};
    std::uint32_t length = 9;
    EXPECT_FALSE(basalt::EncryptPin(phrase, buffer, length, 8)); // 16 bytes needed
    EXPECT_EQ(length, 9u);
    ASSERT_TRUE(basalt::EncryptPin(phrase, buffer, length, sizeof buffer));
    EXPECT_EQ(length, 16u);
    ASSERT_TRUE(basalt::DecryptPin(phrase, buffer, length));
    EXPECT_EQ(length, 9u);
    EXPECT_STREQ(reinterpret_cast<const char*>(buffer), "12345678");
}
