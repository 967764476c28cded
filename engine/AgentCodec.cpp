/*
 * Converts between values and the agent's wire format, in which numbers are big-endian and strings
 * are UTF-8 behind a 16-bit byte count. Reading goes through PayloadReader, whose position moves
 * only when a read succeeds, so a caller can stop at the first false. Writing appends to a
 * caller's byte buffer, with the wider and tagged forms built from the 16-bit one. The path
 * helpers at the end work on text alone, with "/" as separator.
 */
#include "engine/AgentCodec.h"

#include "compat/win/TextCodec.h"

namespace engine {

// Layout: two magic bytes, command in bytes 2 and 3, status, flags, then length in bytes 6 to 9.
// Command 0x0107 is sent as 01 07.
std::array<std::uint8_t, kPacketHeaderSize> encodePacketHeader(const PacketHeader& h)
{
    return {h.magic0, h.magic1, static_cast<std::uint8_t>(h.command >> 8), static_cast<std::uint8_t>(h.command),
        h.status, h.flags, static_cast<std::uint8_t>(h.length >> 24), static_cast<std::uint8_t>(h.length >> 16),
        static_cast<std::uint8_t>(h.length >> 8), static_cast<std::uint8_t>(h.length)};
}

Decode decodePacketHeader(
    std::span<const std::uint8_t> b, PacketHeader& header, std::uint8_t magic0, std::uint8_t magic1)
{
    // Size is tested before any byte is looked at, so a short buffer gives NeedMore even if its
    // first byte is already wrong. The header is written only when the result is Ok.
    if (b.size() < kPacketHeaderSize)
        return Decode::NeedMore;
    if (b[0] != magic0 || b[1] != magic1)
        return Decode::Malformed;
    header.magic0 = b[0];
    header.magic1 = b[1];
    header.command = static_cast<std::uint16_t>((b[2] << 8) | b[3]);
    header.status = b[4];
    header.flags = b[5];
    // Each byte is widened to unsigned before the shift; as a plain int, a top byte of 0x80 or
    // more would be shifted into the sign bit.
    header.length = (std::uint32_t(b[6]) << 24) | (std::uint32_t(b[7]) << 16) | (std::uint32_t(b[8]) << 8) | b[9];
    return Decode::Ok;
}

// The bounds check for the fixed-width reads and strings. On failure neither data nor the position
// changes. Comparing with what remains avoids a sum that could overflow.
bool PayloadReader::take(std::size_t count, std::span<const std::uint8_t>& data)
{
    if (remaining() < count)
        return false;
    data = m_bytes.subspan(m_pos, count);
    m_pos += count;
    return true;
}

bool PayloadReader::u8(std::uint8_t& value)
{
    std::span<const std::uint8_t> b;
    if (!take(1, b))
        return false;
    value = b[0];
    return true;
}

bool PayloadReader::u16(std::uint16_t& value)
{
    std::span<const std::uint8_t> b;
    if (!take(2, b))
        return false;
    value = static_cast<std::uint16_t>((b[0] << 8) | b[1]);
    return true;
}

bool PayloadReader::u32(std::uint32_t& value)
{
    std::span<const std::uint8_t> b;
    if (!take(4, b))
        return false;
    value = (std::uint32_t(b[0]) << 24) | (std::uint32_t(b[1]) << 16) | (std::uint32_t(b[2]) << 8) | b[3];
    return true;
}

bool PayloadReader::u64(std::uint64_t& value)
{
    // All eight bytes are checked up front, so a short payload does not lose its first half and
    // the two u32 results need no test.
    if (remaining() < 8)
        return false;
    std::uint32_t high = 0, low = 0;
    u32(high);
    u32(low);
    value = (std::uint64_t(high) << 32) | low;
    return true;
}

// Reads a count and that many bytes: 00 02 68 69 gives "hi". The bytes are not checked for being
// valid UTF-8.
bool PayloadReader::agentString(std::string& utf8)
{
    const std::size_t start = m_pos;
    std::uint16_t length = 0;
    std::span<const std::uint8_t> b;
    if (!u16(length) || !take(length, b)) {
        // The count may already have been consumed when the text turns out short, so the position
        // goes back to before it.
        m_pos = start;
        return false;
    }
    utf8.assign(b.begin(), b.end());
    return true;
}

bool ReadBeU16(PayloadReader& reader, std::uint16_t& value)
{
    return reader.u16(value);
}

bool ReadBeU32(PayloadReader& reader, std::uint32_t& value)
{
    return reader.u32(value);
}

bool ReadBeU64(PayloadReader& reader, std::uint64_t& value)
{
    return reader.u64(value);
}

bool ReadAdString(PayloadReader& reader, std::u16string& text, bool convertLineEnds)
{
    std::string utf8;
    if (!reader.agentString(utf8))
        return false;
    // An empty string counts as read but leaves text as it was, so a caller that reuses a variable
    // keeps the earlier value.
    if (utf8.empty())
        return true;
    std::u16string value = compat::utf8ToUtf16(utf8);
    if (convertLineEnds) {
        std::u16string converted;
        converted.reserve(value.size());
        for (char16_t c : value) {
            // Puts a CR before each LF, so "a\nb" becomes "a\r\nb"; WriteAdString undoes this on
            // the way out.
            if (c == u'\n')
                converted += u'\r';
            converted += c;
        }
        value = std::move(converted);
    }
    text = std::move(value);
    return true;
}

void PutBeU16(Bytes& out, std::uint16_t value)
{
    out.push_back(static_cast<std::uint8_t>(value >> 8));
    out.push_back(static_cast<std::uint8_t>(value));
}

void PutBeU32(Bytes& out, std::uint32_t value)
{
    PutBeU16(out, static_cast<std::uint16_t>(value >> 16));
    PutBeU16(out, static_cast<std::uint16_t>(value));
}

void PutBeU64(Bytes& out, std::uint64_t value)
{
    PutBeU32(out, static_cast<std::uint32_t>(value >> 32));
    PutBeU32(out, static_cast<std::uint32_t>(value));
}

// Overwrites two bytes already in the buffer, which suits a count known only after its content is
// written. If they do not both lie inside, nothing is written and the caller is not told.
void PutBeU16At(Bytes& out, std::size_t offset, std::uint16_t value)
{
    if (offset + 2 > out.size())
        return;
    out[offset] = static_cast<std::uint8_t>(value >> 8);
    out[offset + 1] = static_cast<std::uint8_t>(value);
}

std::string_view cutUtf8(std::string_view text, std::size_t maxBytes)
{
    if (text.size() <= maxBytes)
        return text;
    // text[end] is the first byte to be dropped, and exists because the text is longer than
    // maxBytes. For 61 C3 A9 cut at 2, A9 is a continuation byte, so end moves to 1 and only 61
    // remains.
    std::size_t end = maxBytes;
    // Step back over continuation bytes so no character is split.
    while (end > 0 && (static_cast<std::uint8_t>(text[end]) & 0xC0) == 0x80)
        --end;
    return text.substr(0, end);
}

// Drops a CR only when an LF follows, so "a\r\nb" becomes "a\nb" while a lone CR stays.
static std::u16string withoutCarriageReturns(std::u16string_view text)
{
    std::u16string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
            continue;
        out += text[i];
    }
    return out;
}

void WriteAdString(Bytes& out, std::string_view utf8)
{
    // Cutting before the count is written keeps the two in step. The cast below relies on
    // kMaxAgentString fitting in 16 bits.
    const std::string_view cut = cutUtf8(utf8, kMaxAgentString);
    PutBeU16(out, static_cast<std::uint16_t>(cut.size()));
    out.insert(out.end(), cut.begin(), cut.end());
}

void WriteAdString(Bytes& out, std::u16string_view text, bool convertLineEnds)
{
    const std::string utf8
        = convertLineEnds ? compat::utf16ToUtf8(withoutCarriageReturns(text)) : compat::utf16ToUtf8(text);
    WriteAdString(out, std::string_view(utf8));
}

bool AddTlv(Bytes& out, std::uint16_t type, const void* data, std::size_t length)
{
    // Refuses before anything is appended, so a false result leaves the buffer unchanged. Null
    // data is accepted with length 0, which writes just the type and a zero length.
    if (length > 0xFFFF || (length > 0 && !data))
        return false;
    PutBeU16(out, type);
    PutBeU16(out, static_cast<std::uint16_t>(length));
    const auto* b = static_cast<const std::uint8_t*>(data);
    if (length > 0)
        out.insert(out.end(), b, b + length);
    return true;
}

bool AddTlvU16(Bytes& out, std::uint16_t type, std::uint16_t value)
{
    // Type 5 with value 258 is written as 00 05 00 02 01 02.
    const std::uint8_t b[2] = {static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)};
    return AddTlv(out, type, b, sizeof b);
}

bool AddTlvU32(Bytes& out, std::uint16_t type, std::uint32_t value)
{
    Bytes b;
    PutBeU32(b, value);
    return AddTlv(out, type, b.data(), b.size());
}

// The string's own byte count stands where a TLV has its length, so the bytes have the same shape
// as AddTlv's. Text that is too long is cut, not refused.
void AddTaggedString(Bytes& out, std::uint16_t tag, std::u16string_view text)
{
    PutBeU16(out, tag);
    WriteAdString(out, text, true);
}

// "/a/b.txt" gives "b.txt"; a path without a slash comes back whole, and one ending in a slash
// gives an empty name.
std::u16string GetAgentFileName(std::u16string_view path)
{
    const auto slash = path.rfind(u'/');
    return std::u16string(slash == std::u16string_view::npos ? path : path.substr(slash + 1));
}

std::u16string GetAgentParentPath(std::u16string_view path)
{
    const auto slash = path.rfind(u'/');
    // "/a/b" gives "/a", while "/a", "/" and a bare "a" all give the root.
    if (slash == std::u16string_view::npos || slash == 0)
        return u"/";
    return std::u16string(path.substr(0, slash));
}

// Strips only the space character, not tabs or line ends. The result is a view into the caller's
// text.
static std::u16string_view trimSpaces(std::u16string_view text)
{
    while (!text.empty() && text.front() == u' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == u' ')
        text.remove_suffix(1);
    return text;
}

// An empty folder gives the name alone, with no slash put before it. An empty name after "/a"
// gives "/a/".
std::u16string JoinAgentPath(std::u16string_view folderIn, std::u16string_view nameIn)
{
    const auto folder = trimSpaces(folderIn);
    const auto name = trimSpaces(nameIn);
    std::u16string joined;
    if (folder.empty())
        joined = name;
    else if (folder.back() == u'/')
        joined = std::u16string(folder) + std::u16string(name);
    else
        joined = std::u16string(folder) + u'/' + std::u16string(name);
    // One slash is removed per pass and the search starts again, so longer runs shrink too:
    // "a///b" becomes "a//b", then "a/b".
    for (auto pos = joined.find(u"//"); pos != std::u16string::npos; pos = joined.find(u"//"))
        joined.erase(pos, 1);
    return joined;
}

} // namespace engine
