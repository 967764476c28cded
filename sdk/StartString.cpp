/*
 * Builds and reads the text that carries a scrambled queue name to the engine. Building scrambles
 * the name, writes it as hex and appends key, length and version suffix. Reading cuts the first
 * token apart from its end, turns the hex back into bytes and decodes them. The reader takes the
 * version number from its caller, not from the line.
 */
#include "sdk/StartString.h"

#include "compat/win/TextCodec.h"
#include "sdk/NumberText.h"
#include "sdk/QueueNameCodec.h"

#include <array>
#include <cstdio>

namespace {

// The panel's shared-memory blocks and the codec's buffers hold 263 bytes;
// the scrambled name, its NUL included, at most 260.
constexpr int kNameBytes = 263;
constexpr std::size_t kScrambledBytes = 260;
constexpr std::size_t kKeyChars = 8;
constexpr std::size_t kLengthDigits = 4;

std::u16string asciiText(std::string_view text)
{
    return std::u16string(text.begin(), text.end());
}

} // namespace

std::uint16_t PanelVersionNumber(int a, int b, int c, int d)
{
    const std::uint64_t n = std::uint64_t(std::uint32_t(a + b + 1)) * std::uint32_t(d + 1) * std::uint32_t(c + 1);
    return static_cast<std::uint16_t>(n & 0xFFFF);
}

std::optional<StartStringParts> SplitStartString(std::u16string_view line)
{
    // Without a comma find gives npos, and the whole line is the token.
    const std::u16string_view token = line.substr(0, line.find(u','));
    if (token.size() < kKeyChars + kLengthDigits)
        return std::nullopt;
    StartStringParts parts;
    // The hex text varies in length, so the fixed fields are counted from the end: a 20-character
    // token is 8 of hex, 8 of key and 4 of length.
    parts.hex = std::u16string(token.substr(0, token.size() - kKeyChars - kLengthDigits));
    for (char16_t c : token.substr(token.size() - kKeyChars - kLengthDigits, kKeyChars)) {
        // The key is 8-bit text; anything else cannot be one.
        if (c == 0 || c > 0x7F)
            return std::nullopt;
        parts.key += static_cast<char>(c);
    }
    int length = 0;
    for (char16_t c : token.substr(token.size() - kLengthDigits)) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        length = length * 10 + (c - u'0');
    }
    parts.length = length;
    return parts;
}

std::u16string EngineQueueName(std::string_view decodedName, std::uint16_t versionNumber)
{
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, "fUl%04X", unsigned(versionNumber));
    return compat::utf8ToUtf16(std::string(decodedName)) + asciiText(suffix);
}

std::u16string DecodeEngineQueueName(std::u16string_view line, std::uint16_t versionNumber)
{
    std::string decoded;
    const auto parts = SplitStartString(line);
    const auto decode = reinterpret_cast<DecodeValueProc>(GetDecodeValue());
    // The length comes from outside: it must fit the buffers, with room for the NUL.
    if (parts && decode && parts->length < kNameBytes) {
        // The length is at most 262 here, so the zero fill leaves a last NUL at which the
        // assignment below stops.
        std::array<unsigned char, kNameBytes> scrambled{};
        std::array<char, kNameBytes> plain{};
        const int bytes = StringToHexadecimal(parts->hex.c_str(), scrambled.data(), kNameBytes);
        if (bytes > 0 || parts->hex.empty()) {
            if (decode(
                    parts->key.c_str(), reinterpret_cast<const char*>(scrambled.data()), parts->length, plain.data()))
                decoded.assign(plain.data());
        }
    }
    return EngineQueueName(decoded, versionNumber);
}

std::optional<std::u16string> BuildEngineStartString(
    std::string_view queueBaseName, std::string_view sessionKey, std::uint16_t versionNumber)
{
    const auto encode = reinterpret_cast<EncodeValueProc>(GetEncodeValue());
    if (!encode || sessionKey.size() != kKeyChars || queueBaseName.size() + 1 > kScrambledBytes)
        return std::nullopt;
    // A string_view need not end in a NUL, but the key goes out as C text and the name's length
    // counts its NUL, so both are copied.
    const std::string key(sessionKey);
    // The terminating NUL is scrambled too, so the engine's decode ends it.
    const std::string name(queueBaseName);
    std::array<char, kNameBytes> scrambled{};
    const int length = int(name.size() + 1);
    if (!encode(key.c_str(), name.c_str(), length, scrambled.data()))
        return std::nullopt;
    // Two digits per byte, a '-' for every second byte and the NUL: 526 + 131 + 1 units.
    std::array<char16_t, 2 * kNameBytes + kNameBytes / 2 + 1> hex{};
    HexadecimalToString(reinterpret_cast<const BYTE*>(scrambled.data()), length, hex.data(), true);
    char tail[32];
    // The length must fill exactly four digits, because SplitStartString counts on it; a six-byte
    // name gives "0007".
    std::snprintf(tail, sizeof tail, "%04d,fUl%04X", length, unsigned(versionNumber));
    return std::u16string(hex.data()) + asciiText(key) + asciiText(tail);
}
