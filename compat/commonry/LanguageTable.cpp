/*
 * Turns a map of string ids to UTF-16 texts into one byte string and back. The encoder writes a
 * 12-byte header and then the entries in the map's ascending order, which the decoder requires.
 * The decoder moves one offset through the bytes, checks each size before reading, and returns no
 * partial map on failure. A table holding only "A" takes 12 + 8 + 2 = 22 bytes.
 */
#include "compat/commonry/LanguageTable.h"

#include "compat/win/Bytes.h"

namespace commonry {

namespace {

constexpr std::uint32_t kFormat = 1;
constexpr std::uint32_t kMaxId = 65535;

void put32(std::string& out, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

} // namespace

std::string encodeLanguageTable(const std::map<std::uint32_t, std::u16string>& strings)
{
    std::string out = "VXLS";
    put32(out, kFormat);
    put32(out, static_cast<std::uint32_t>(strings.size()));
    for (const auto& [id, text] : strings) {
        put32(out, id);
        put32(out, static_cast<std::uint32_t>(text.size()));
        for (char16_t unit : text) {
            out += static_cast<char>(unit & 0xFF);
            out += static_cast<char>(unit >> 8);
        }
    }
    return out;
}

std::optional<std::map<std::uint32_t, std::u16string>> decodeLanguageTable(
    std::span<const std::uint8_t> bytes, std::string& error)
{
    if (bytes.size() < 12 || bytes[0] != 'V' || bytes[1] != 'X' || bytes[2] != 'L' || bytes[3] != 'S') {
        error = "the string table has no header";
        return std::nullopt;
    }
    if (compat::getLe32(bytes, 4) != kFormat) {
        error = "the string table has format " + std::to_string(compat::getLe32(bytes, 4));
        return std::nullopt;
    }
    const std::uint32_t count = compat::getLe32(bytes, 8);
    std::map<std::uint32_t, std::u16string> strings;
    std::size_t at = 12;
    for (std::uint32_t i = 0; i < count; ++i) {
        // The offset never passes the end, so this unsigned subtraction cannot wrap.
        if (bytes.size() - at < 8) {
            error = "the string table ends inside string " + std::to_string(i);
            return std::nullopt;
        }
        const std::uint32_t id = compat::getLe32(bytes, at);
        const std::uint32_t length = compat::getLe32(bytes, at + 4);
        at += 8;
        // Comparing with the last id also refuses duplicates, and lets each string be inserted at
        // the map's end.
        if (id > kMaxId || (!strings.empty() && id <= strings.rbegin()->first)) {
            error = "string id " + std::to_string(id) + " is out of order or out of range";
            return std::nullopt;
        }
        // Halving the rest instead of doubling the length avoids overflow: with 5 bytes left, a
        // length of 3 fails as 2 < 3. It must come before the allocation, which the length sizes.
        if ((bytes.size() - at) / 2 < length) {
            error = "string " + std::to_string(id) + " runs past the end";
            return std::nullopt;
        }
        std::u16string text(length, u'\0');
        for (std::uint32_t u = 0; u < length; ++u)
            text[u] = static_cast<char16_t>(bytes[at + 2 * u] | (bytes[at + 2 * u + 1] << 8));
        at += std::size_t(length) * 2;
        strings.emplace_hint(strings.end(), id, std::move(text));
    }
    if (at != bytes.size()) {
        error = "the string table has bytes after its last string";
        return std::nullopt;
    }
    return strings;
}

} // namespace commonry
