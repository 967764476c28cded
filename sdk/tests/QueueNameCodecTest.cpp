#include "sdk/QueueNameCodec.h"

#include "compat/win/Messages.h"
#include "compat/win/NamedObjects.h"
#include "sdk/CxRegSDK.h"
#include "sdk/CxString.h"
#include "sdk/Des.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Block = std::array<std::uint8_t, 8>;
using Bytes = std::vector<std::uint8_t>;

Block hex(const char* text)
{
    Block out{};
    for (int i = 0; i < 8; ++i)
        out[std::size_t(i)] = std::uint8_t(std::stoul(std::string(text + 2 * i, 2), nullptr, 16));
    return out;
}

const Block kBuiltIn1 = hex("134fa276913de058");
const Block kBuiltIn2 = hex("2a61b50ed9738c45");
const Block kWorking = hex("0123456789abcdef");

std::u16string gateName(const char16_t* kind)
{
    CxString name;
    name.Format(u"CX_IDKEY_FMT_%s_%d", kind, int(compat::currentProcessId()));
    return std::u16string(static_cast<const char16_t*>(name), std::size_t(name.GetLength()));
}

// Takes part as the suite's programs do: both gate mutexes held for the test.
class Codec : public testing::Test
{
protected:
    void SetUp() override
    {
        m_encodeGate = compat::NamedMutex::openOrCreate(gateName(u"CX_METHOD_TYPE+"));
        m_decodeGate = compat::NamedMutex::openOrCreate(gateName(u"CX_METHOD_TYPE-"));
        ASSERT_TRUE(m_encodeGate.isValid() && m_decodeGate.isValid());
        m_encode = reinterpret_cast<EncodeValueProc>(GetEncodeValue());
        m_decode = reinterpret_cast<DecodeValueProc>(GetDecodeValue());
        ASSERT_TRUE(m_encode && m_decode);
    }

    Bytes encode(const char* key, const Bytes& input)
    {
        Bytes out(input.size(), 0xEE);
        EXPECT_TRUE(m_encode(key, input.data(), int(input.size()), reinterpret_cast<char*>(out.data())));
        return out;
    }

    Bytes decode(const char* key, const Bytes& input)
    {
        Bytes out(input.size(), 0xEE);
        EXPECT_TRUE(m_decode(key, reinterpret_cast<const char*>(input.data()), int(input.size()), out.data()));
        return out;
    }

    // Stores keys whose working key is the given one (which has odd parity),
    // so the DES keystream is really in play.
    void useWorkingKey(const Block& working)
    {
        Block key2{};
        ASSERT_TRUE(basalt::desEncryptBlock(kBuiltIn1.data(), working.data(), key2.data()));
        CxRegSDK settings(HKEY_CURRENT_USER, u"Software\\Veltrax\\Verdigo");
        ASSERT_TRUE(settings.WriteProfileBinary(kCodecSettingsSection, u"Key2", key2.data(), 8));
        m_key2 = key2;
    }

    Block m_key2{};
    compat::NamedMutex m_encodeGate;
    compat::NamedMutex m_decodeGate;
    EncodeValueProc m_encode = nullptr;
    DecodeValueProc m_decode = nullptr;
};

Bytes hexBytes(const std::string& text)
{
    Bytes out;
    for (std::size_t i = 0; i + 1 < text.size(); i += 2)
        out.push_back(std::uint8_t(std::stoul(text.substr(i, 2), nullptr, 16)));
    return out;
}

Bytes sample(std::size_t n)
{
    Bytes bytes(n);
    for (std::size_t i = 0; i < n; ++i)
        bytes[i] = std::uint8_t(i * 37 + 11);
    return bytes;
}

} // namespace

// Known answers: NIST SP 800-17 (Modes of Operation Validation System),
// Appendix A, variable-plaintext and variable-key tables; FIPS 81 Appendix B,
// the ECB example ("Now is t" under 0123456789abcdef).
TEST(Des, KnownAnswers)
{
    struct Case
    {
        const char* key;
        const char* plain;
        const char* cipher;
    };
    const Case cases[] = {
        {"0101010101010101", "8000000000000000", "95f8a5e5dd31d900"},
        {"0101010101010101", "4000000000000000", "dd7f121ca5015619"},
        {"0101010101010101", "2000000000000000", "2e8653104f3834ea"},
        {"8001010101010101", "0000000000000000", "95a8d72813daa94d"},
        {"4001010101010101", "0000000000000000", "0eec1487dd8c26d5"},
        {"0123456789abcdef", "4e6f772069732074", "3fa40e8a984d4815"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " " + c.plain);
        const Block key = hex(c.key), plain = hex(c.plain), cipher = hex(c.cipher);
        Block out{};
        ASSERT_TRUE(basalt::desEncryptBlock(key.data(), plain.data(), out.data()));
        EXPECT_EQ(out, cipher);
        ASSERT_TRUE(basalt::desDecryptBlock(key.data(), cipher.data(), out.data()));
        EXPECT_EQ(out, plain);
    }
}

TEST(Des, KeyWithoutOddParityDoesNothing)
{
    EXPECT_TRUE(basalt::desKeyHasOddParity(kBuiltIn1.data()));
    EXPECT_TRUE(basalt::desKeyHasOddParity(kBuiltIn2.data()));
    for (const char* bad : {"0001010101010101", "0101010101010103", "0000000000000000", "fefefefefefefeff"}) {
        SCOPED_TRACE(bad);
        const Block key = hex(bad), in = hex("0123456789abcdef");
        Block out = hex("a5a5a5a5a5a5a5a5");
        EXPECT_FALSE(basalt::desKeyHasOddParity(key.data()));
        EXPECT_FALSE(basalt::desEncryptBlock(key.data(), in.data(), out.data()));
        EXPECT_FALSE(basalt::desDecryptBlock(key.data(), in.data(), out.data()));
        EXPECT_EQ(out, hex("a5a5a5a5a5a5a5a5"));
    }
}

TEST(CodecGate, RoutinesOnlyForAProcessHoldingItsGate)
{
    EXPECT_EQ(GetEncodeValue(), 0u);
    EXPECT_EQ(GetDecodeValue(), 0u);
    // Asking made no mutex that stays.
    EXPECT_FALSE(compat::NamedMutex::openExisting(gateName(u"CX_METHOD_TYPE+")).isValid());
    EXPECT_FALSE(compat::NamedMutex::openExisting(gateName(u"CX_METHOD_TYPE-")).isValid());

    {
        auto decodeGate = compat::NamedMutex::openOrCreate(gateName(u"CX_METHOD_TYPE-"));
        ASSERT_TRUE(decodeGate.isValid());
        EXPECT_EQ(GetEncodeValue(), 0u);
        EXPECT_NE(GetDecodeValue(), 0u);
        auto encodeGate = compat::NamedMutex::openOrCreate(gateName(u"CX_METHOD_TYPE+"));
        EXPECT_NE(GetEncodeValue(), 0u);
        EXPECT_NE(GetEncodeValue(), GetDecodeValue());
    }
    // A gate of another process id does not count.
    CxString other;
    other.Format(u"CX_IDKEY_FMT_%s_%d", u"CX_METHOD_TYPE+", int(compat::currentProcessId()) + 1);
    auto foreign = compat::NamedMutex::openOrCreate(
        std::u16string_view(static_cast<const char16_t*>(other), std::size_t(other.GetLength())));
    EXPECT_EQ(GetEncodeValue(), 0u);
}

TEST_F(Codec, BuiltInKeysOnlyReverseTheBytes)
{
    // The working key the built-in keys derive fails the parity check, so
    // every keystream block stays zero: the programs of the suite have always
    // exchanged the names merely reversed, and keep doing so.
    Block working{};
    ASSERT_TRUE(basalt::desDecryptBlock(kBuiltIn1.data(), kBuiltIn2.data(), working.data()));
    EXPECT_FALSE(basalt::desKeyHasOddParity(working.data()));
    const Bytes name = {'C', 'X', '_', 'Q', 'U', 'E', 'U', 'E', '_', '1'};
    EXPECT_EQ(encode("ABCDEFGH", name), Bytes(name.rbegin(), name.rend()));
    EXPECT_EQ(decode("ABCDEFGH", Bytes(name.rbegin(), name.rend())), name);
}

// Known answers worked outside the suite, with a second DES (the one of
// Python's cryptography package, single DES as TripleDES with the key three
// times) driving the feedback loop as described: the working key
// 0123456789abcdef, key text "QueueKey", input byte i = i * 37 + 11. The
// tails repeat because every group of eight starts the register afresh.
TEST_F(Codec, KnownAnswersAndRoundTrips)
{
    useWorkingKey(kWorking);
    EXPECT_EQ(m_key2, hex("fdba34be19df0c7b"));
    const char* key = "QueueKey";
    const std::pair<std::size_t, const char*> cases[] = {
        {1, "45"},
        {2, "7e91"},
        {7, "a7a3a092ca8d01"},
        {8, "4036ea6ffd23721b"},
        {9, "7df48fff6110f00d45"},
        {15, "5f870526c369ce9aa7a3a092ca8d01"},
        {16, "78ba521ae5497b624036ea6ffd23721b"},
        {17, "15dfe5994b86e5fa7df48fff6110f00d45"},
        {40, "e0be5c1e5eb418b5c8249b3fb9a6162c100d8d35009cf59f78ba521ae5497b624036ea6ffd23721b"},
    };
    for (const auto& [n, expected] : cases) {
        SCOPED_TRACE(n);
        const Bytes input = sample(n);
        const Bytes scrambled = encode(key, input);
        EXPECT_EQ(scrambled, hexBytes(expected));
        EXPECT_EQ(decode(key, scrambled), input);
    }
    for (std::size_t n = 0; n <= 40; ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(decode(key, encode(key, sample(n))), sample(n));
    }
}

TEST_F(Codec, KeyTextRules)
{
    useWorkingKey(kWorking);
    const Bytes input = sample(13);
    // Only the first eight characters count.
    EXPECT_EQ(encode("ABCDEFGH", input), encode("ABCDEFGHtail", input));
    EXPECT_NE(encode("ABCDEFGH", input), encode("ABCDEFGX", input));

    Bytes out(input.size(), 0xEE);
    EXPECT_FALSE(m_encode("ABCDEFG", input.data(), int(input.size()), reinterpret_cast<char*>(out.data())));
    EXPECT_FALSE(m_encode(nullptr, input.data(), int(input.size()), reinterpret_cast<char*>(out.data())));
    EXPECT_FALSE(m_decode("ABCDEFG", reinterpret_cast<const char*>(input.data()), int(input.size()), out.data()));
    EXPECT_EQ(out, Bytes(input.size(), 0xEE));
    EXPECT_TRUE(m_encode("ABCDEFGH", input.data(), 0, reinterpret_cast<char*>(out.data())));
    EXPECT_TRUE(m_encode("ABCDEFGH", input.data(), -3, reinterpret_cast<char*>(out.data())));
    EXPECT_EQ(out, Bytes(input.size(), 0xEE));
}

TEST_F(Codec, KeysAreSettings)
{
    const char* keyText = "ABCDEFGH";
    const Bytes input = sample(21);
    const Bytes builtIn = encode(keyText, input);

    CxRegSDK settings(HKEY_CURRENT_USER, u"Software\\Veltrax\\Verdigo");
    const Block key1 = hex("0123456789abcdef");
    Block key2{};
    ASSERT_TRUE(basalt::desEncryptBlock(key1.data(), hex("fedcba9876543210").data(), key2.data()));
    ASSERT_TRUE(settings.WriteProfileBinary(kCodecSettingsSection, u"Key1", key1.data(), 8));
    ASSERT_TRUE(settings.WriteProfileBinary(kCodecSettingsSection, u"Key2", key2.data(), 8));
    const Bytes configured = encode(keyText, input);
    // Worked as in KnownAnswersAndRoundTrips.
    EXPECT_EQ(configured, hexBytes("bdb35f8d54d30cbf956a76a2f5b4b876cdd1990518"));
    EXPECT_EQ(decode(keyText, configured), input);

    // A value of the wrong size, shorter or longer, is no key: the built-in one serves.
    Bytes longer(key1.begin(), key1.end());
    longer.resize(12, 0x01);
    for (const DWORD wrongSize : {4u, 12u}) {
        SCOPED_TRACE(wrongSize);
        ASSERT_TRUE(settings.WriteProfileBinary(kCodecSettingsSection, u"Key1", longer.data(), wrongSize));
        EXPECT_EQ(encode(keyText, input), hexBytes("efcaa5805b3611ecc7a27d58330ee9c49f7a55300b"));
    }
    ASSERT_TRUE(settings.RemoveSessionKey(kCodecSettingsSection, nullptr));
    EXPECT_EQ(encode(keyText, input), builtIn);
}

TEST_F(Codec, FirstKeyFailingParityKeepsThePreviousWorkingKey)
{
    // Deriving the working key does nothing with a first key that fails the
    // parity check, so the one held from the call before stays in use.
    useWorkingKey(kWorking);
    const char* keyText = "ABCDEFGH";
    const Bytes input = sample(11);
    const Bytes before = encode(keyText, input);
    CxRegSDK settings(HKEY_CURRENT_USER, u"Software\\Veltrax\\Verdigo");
    const Block evenKey = hex("0001010101010101");
    ASSERT_TRUE(settings.WriteProfileBinary(kCodecSettingsSection, u"Key1", evenKey.data(), 8));
    EXPECT_EQ(encode(keyText, input), before);
    EXPECT_EQ(decode(keyText, before), input);
}

TEST(CodecGateName, SpellsTheGateMutexesOfTheCallingProcess)
{
    EXPECT_EQ(CodecGateMutexName(CodecGate::Encode), gateName(u"CX_METHOD_TYPE+"));
    EXPECT_EQ(CodecGateMutexName(CodecGate::Decode), gateName(u"CX_METHOD_TYPE-"));
    EXPECT_EQ(CodecGateMutexName(CodecGate::Encode, 42), u"CX_IDKEY_FMT_CX_METHOD_TYPE+_42");
}
