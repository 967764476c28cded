/*
 * Keeps a PIN encrypted in the current user's registry settings. Write appends a 0 byte, encrypts
 * with DES in chained 8-byte blocks and stores the result; Read reverses this. Both derive the key
 * from a phrase that is fetched from the same settings on each call, with a built-in phrase as
 * fallback, so a phrase changed between Write and Read leaves the stored value unreadable.
 */
#include "sdk/PinStore.h"

#include "sdk/Des.h"
#include "sdk/Md5.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace basalt {

namespace {

constexpr const char16_t* kSection = u"Agent";
constexpr std::size_t kBlock = 8;

// root must not be null, since it goes straight into a std::u16string.
std::u16string enginePath(const char16_t* root)
{
    return std::u16string(root) + u"\\ENGINE";
}

// First 8 bytes of the phrase's MD5 digest; DES ignores the parity bits, but
// our block functions insist on odd parity, so it is set here.
std::array<std::uint8_t, kBlock> deriveKey(const std::vector<std::uint8_t>& phrase)
{
    MD5_CTX context;
    MD5Init(&context);
    MD5Update(&context, phrase.data(), static_cast<unsigned>(phrase.size()));
    BYTE digest[16];
    MD5Final(digest, &context);
    std::array<std::uint8_t, kBlock> key{};
    for (std::size_t i = 0; i < kBlock; ++i) {
        // The low bit is cleared and then set only when the other seven bits have an even count:
        // 0xA3 gives 0xA2 with three bits set and stays, while 0xA0 has two and becomes 0xA1.
        const std::uint8_t high = digest[i] & 0xFE;
        key[i] = static_cast<std::uint8_t>(high | ((std::popcount(high) % 2 == 0) ? 1 : 0));
    }
    return key;
}

} // namespace

// Values written under this phrase can be read only with it, so changing a byte makes them
// unreadable.
const std::array<std::uint8_t, 16> PinStore::kDefaultKeyPhrase
    = {0x5c, 0x19, 0xe0, 0x4b, 0x7a, 0x2f, 0xd8, 0x36, 0xc1, 0xe9, 0x04, 0x7a, 0xb3, 0xf6, 0xd2, 0x58};

bool EncryptPin(
    const std::vector<std::uint8_t>& keyPhrase, unsigned char* buffer, std::uint32_t& length, std::uint32_t size)
{
    // Always adds 1 to 8 bytes, each holding the number added: 5 bytes become 8 with three 3s, and
    // 8 become 16 with eight 8s. DecryptPin needs that last byte to find the length.
    const std::size_t padded = (length / kBlock + 1) * kBlock;
    if (buffer == nullptr || padded > size)
        return false;
    const auto key = deriveKey(keyPhrase);
    const auto pad = static_cast<unsigned char>(padded - length);
    // Works on a copy, so buffer and length stay as they were if a block fails.
    std::vector<std::uint8_t> data(buffer, buffer + length);
    data.resize(padded, pad);
    // Each block is mixed with the encrypted block before it, the first with zeros; DecryptPin
    // must start from the same zeros.
    std::array<std::uint8_t, kBlock> chain{};
    for (std::size_t at = 0; at < padded; at += kBlock) {
        for (std::size_t i = 0; i < kBlock; ++i)
            chain[i] ^= data[at + i];
        if (!desEncryptBlock(key.data(), chain.data(), chain.data()))
            return false;
        std::copy(chain.begin(), chain.end(), data.begin() + static_cast<std::ptrdiff_t>(at));
    }
    std::memcpy(buffer, data.data(), padded);
    length = static_cast<std::uint32_t>(padded);
    return true;
}

bool DecryptPin(const std::vector<std::uint8_t>& keyPhrase, unsigned char* buffer, std::uint32_t& length)
{
    if (buffer == nullptr || length == 0 || length % kBlock != 0)
        return false;
    const auto key = deriveKey(keyPhrase);
    std::vector<std::uint8_t> plain(length);
    std::array<std::uint8_t, kBlock> previous{};
    for (std::size_t at = 0; at < length; at += kBlock) {
        std::uint8_t block[kBlock];
        if (!desDecryptBlock(key.data(), buffer + at, block))
            return false;
        for (std::size_t i = 0; i < kBlock; ++i)
            plain[at + i] = block[i] ^ previous[i];
        // Chaining needs the encrypted block, which is still in buffer because the plain text is
        // gathered separately until the end.
        std::copy(buffer + at, buffer + at + kBlock, previous.begin());
    }
    // The padding is the only check on the result, and a wrong phrase usually shows up here. On
    // failure buffer and length are unchanged.
    const std::uint8_t pad = plain.back();
    if (pad == 0 || pad > kBlock)
        return false;
    if (!std::all_of(plain.end() - pad, plain.end(), [pad](std::uint8_t b) { return b == pad; }))
        return false;
    length -= pad;
    std::memcpy(buffer, plain.data(), length);
    return true;
}

PinStore::PinStore(const char16_t* registryRoot)
    : m_reg(HKEY_CURRENT_USER, enginePath(registryRoot).c_str())
{ }

std::vector<std::uint8_t> PinStore::KeyPhrase()
{
    std::vector<std::uint8_t> phrase(256);
    const DWORD n = m_reg.GetProfileBinary(kSection, u"TokenKeyPhrase", nullptr, phrase.data(), DWORD(phrase.size()));
    // A result that fills all 256 bytes counts as no phrase, so a stored phrase can have at most
    // 255 bytes.
    if (n == 0 || n >= phrase.size())
        return std::vector<std::uint8_t>(kDefaultKeyPhrase.begin(), kDefaultKeyPhrase.end());
    phrase.resize(n);
    return phrase;
}

std::string PinStore::Read(bool* damaged)
{
    if (damaged)
        *damaged = false;
    // A missing value reads as the whole buffer, as does one too long to use.
    std::vector<unsigned char> stored(kMaxToken);
    const DWORD n = m_reg.GetProfileBinary(kSection, u"AuthToken", nullptr, stored.data(), DWORD(stored.size()));
    // No stored value gives an empty PIN with damaged false; only a value that fails to decrypt
    // sets damaged.
    if (n == 0 || n >= kMaxToken)
        return {};
    std::uint32_t length = n;
    if (!DecryptPin(KeyPhrase(), stored.data(), length)) {
        if (damaged)
            *damaged = true;
        return {};
    }
    std::string pin(reinterpret_cast<const char*>(stored.data()), length);
    // Drops the 0 byte that Write encrypts along with the PIN, and whatever follows it.
    const auto nul = pin.find('\0');
    if (nul != std::string::npos)
        pin.resize(nul);
    std::fill(stored.begin(), stored.end(), 0);
    return pin;
}

bool PinStore::Write(const std::string& pin)
{
    std::vector<unsigned char> buffer(kMaxToken, 0);
    if (pin.size() + 1 >= kMaxToken)
        return false;
    std::memcpy(buffer.data(), pin.data(), pin.size());
    // Counts the 0 byte left by the zeroed buffer: a 4-character PIN is 5 bytes and is stored as
    // 8.
    std::uint32_t length = static_cast<std::uint32_t>(pin.size() + 1);
    if (!EncryptPin(KeyPhrase(), buffer.data(), length, static_cast<std::uint32_t>(buffer.size()))
        || length >= kMaxToken)
        return false;
    return m_reg.WriteProfileBinary(kSection, u"AuthToken", buffer.data(), length) != 0;
}

} // namespace basalt
