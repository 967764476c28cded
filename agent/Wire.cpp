/*
 * Turns packets and payload fields into big-endian bytes and back, checking lengths on the way in.
 * A request goes through decodeHeader, then parseRequest copies its payload, which Reader takes
 * apart field by field. Replies go the other way: Writer gathers the payload and encodeReply puts
 * a header before it. Contact elements sit on top of both, with their own length field. Reader
 * remembers its first failure, so a caller may read several fields and test ok() once at the end.
 */
#include "agent/Wire.h"

#include "compat/win/Bytes.h"

#include <algorithm>

namespace agent {

namespace { } // namespace

std::array<std::uint8_t, kHeaderSize> encodeHeader(const Header& header)
{
    // High byte first: command 0x8102 goes out as 81 02, and length 0x00012345 as 00 01 23 45.
    return {kMagic0, kMagic1, static_cast<std::uint8_t>(header.command >> 8),
        static_cast<std::uint8_t>(header.command & 0xFF), header.status, header.flags,
        static_cast<std::uint8_t>(header.length >> 24), static_cast<std::uint8_t>(header.length >> 16),
        static_cast<std::uint8_t>(header.length >> 8), static_cast<std::uint8_t>(header.length & 0xFF)};
}

int decodeHeader(std::span<const std::uint8_t> bytes, Header& header)
{
    // A wrong magic is known from the first bytes; say so before waiting for more.
    if ((!bytes.empty() && bytes[0] != kMagic0) || (bytes.size() > 1 && bytes[1] != kMagic1))
        return -1;
    if (bytes.size() < kHeaderSize)
        return 0;
    // Checked only once all ten bytes are there. Header is still untouched here, so a -1 or 0
    // leaves the caller's value as it was.
    if ((bytes[5] & ~kFlagLargePayload) != 0)
        return -1;
    header.command = compat::getBe16(bytes, 2);
    header.status = bytes[4];
    header.flags = bytes[5];
    header.length = compat::getBe32(bytes, 6);
    return static_cast<int>(kHeaderSize);
}

long parseRequest(std::span<const std::uint8_t> bytes, RequestPacket& packet)
{
    Header header;
    const int used = decodeHeader(bytes, header);
    if (used <= 0)
        return used;
    // Judged from the header alone, so an oversized request is refused before its payload is
    // waited for.
    if ((header.command & kReplyBit) != 0 || header.length > kMaxMemoryPayload)
        return -1;
    // The subtraction can't wrap: a positive result from decodeHeader means at least kHeaderSize
    // bytes. Packet is filled only after this test, so need-more leaves it unchanged.
    if (bytes.size() - kHeaderSize < header.length)
        return 0;
    packet.header = header;
    packet.payload.assign(bytes.begin() + kHeaderSize, bytes.begin() + kHeaderSize + header.length);
    return static_cast<long>(kHeaderSize + header.length);
}

std::vector<std::uint8_t> encodeReply(std::uint16_t command, std::uint8_t status, std::span<const std::uint8_t> payload)
{
    Header header;
    header.command = static_cast<std::uint16_t>(command | kReplyBit);
    header.status = status;
    header.length = static_cast<std::uint32_t>(payload.size());
    const auto head = encodeHeader(header);
    std::vector<std::uint8_t> out(head.begin(), head.end());
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

bool Reader::take(std::size_t count)
{
    // m_pos never passes the size, so comparing with what is left can't overflow, whereas m_pos +
    // count could for a huge count.
    if (!m_ok || m_bytes.size() - m_pos < count) {
        m_ok = false;
        return false;
    }
    return true;
}

std::uint8_t Reader::u8()
{
    if (!take(1))
        return 0;
    return m_bytes[m_pos++];
}

std::uint16_t Reader::u16()
{
    if (!take(2))
        return 0;
    const std::uint16_t v = compat::getBe16(m_bytes, m_pos);
    m_pos += 2;
    return v;
}

std::uint32_t Reader::u32()
{
    if (!take(4))
        return 0;
    const std::uint32_t v = compat::getBe32(m_bytes, m_pos);
    m_pos += 4;
    return v;
}

std::uint64_t Reader::u64()
{
    // Asks for all eight bytes first, so a value cut in half fails without consuming its high
    // half.
    if (!take(8))
        return 0;
    const std::uint64_t high = u32();
    return (high << 32) | u32();
}

std::string Reader::text()
{
    // If the length can't be read it comes back as 0 and the reader has already failed, so bytes()
    // yields an empty span and the text is empty.
    const std::uint16_t length = u16();
    const auto data = bytes(length);
    return std::string(data.begin(), data.end());
}

std::span<const std::uint8_t> Reader::bytes(std::size_t count)
{
    if (!take(count))
        return {};
    // A view into the caller's buffer, not a copy; it is valid only as long as that buffer.
    const auto out = m_bytes.subspan(m_pos, count);
    m_pos += count;
    return out;
}

void Writer::u8(std::uint8_t value)
{
    m_bytes.push_back(value);
}

void Writer::u16(std::uint16_t value)
{
    m_bytes.push_back(static_cast<std::uint8_t>(value >> 8));
    m_bytes.push_back(static_cast<std::uint8_t>(value & 0xFF));
}

void Writer::u32(std::uint32_t value)
{
    u16(static_cast<std::uint16_t>(value >> 16));
    u16(static_cast<std::uint16_t>(value & 0xFFFF));
}

void Writer::u64(std::uint64_t value)
{
    u32(static_cast<std::uint32_t>(value >> 32));
    u32(static_cast<std::uint32_t>(value & 0xFFFFFFFFu));
}

void Writer::text(std::string_view value)
{
    // value[length] is the first byte left out. If a two-byte character sits at 65534 and 65535,
    // that byte is a continuation, so length drops to 65534 and the whole character goes.
    std::size_t length = std::min<std::size_t>(value.size(), 0xFFFF);
    // Never split a UTF-8 sequence: back up over continuation bytes.
    if (length < value.size())
        while (length > 0 && (static_cast<std::uint8_t>(value[length]) & 0xC0) == 0x80)
            --length;
    u16(static_cast<std::uint16_t>(length));
    m_bytes.insert(m_bytes.end(), value.begin(), value.begin() + static_cast<std::ptrdiff_t>(length));
}

void Writer::bytes(std::span<const std::uint8_t> data)
{
    m_bytes.insert(m_bytes.end(), data.begin(), data.end());
}

void Writer::tlv(std::uint16_t type, std::span<const std::uint8_t> value)
{
    // The length field and the copied bytes use the same clipped number, so a following record
    // still starts where a reader expects it.
    const std::size_t length = std::min<std::size_t>(value.size(), 0xFFFF);
    u16(type);
    u16(static_cast<std::uint16_t>(length));
    bytes(value.first(length));
}

void Writer::tlvText(std::uint16_t type, std::string_view value)
{
    tlv(type, std::span(reinterpret_cast<const std::uint8_t*>(value.data()), value.size()));
}

void Writer::tlvU32(std::uint16_t type, std::uint32_t value)
{
    u16(type);
    u16(4);
    u32(value);
}

void Writer::tlvU64(std::uint16_t type, std::uint64_t value)
{
    u16(type);
    u16(8);
    u64(value);
}

// Overwrites two bytes already written, for a count or length known only later: note size(), write
// a placeholder, then patch it. An offset without two bytes behind it is ignored.
void Writer::putU16At(std::size_t offset, std::uint16_t value)
{
    if (offset + 2 > m_bytes.size())
        return;
    m_bytes[offset] = static_cast<std::uint8_t>(value >> 8);
    m_bytes[offset + 1] = static_cast<std::uint8_t>(value & 0xFF);
}

bool readContactElements(Reader& reader, std::uint16_t count, std::vector<ContactElement>& elements)
{
    // Collected aside and moved out at the end, so a failure halfway leaves the caller's list
    // alone.
    std::vector<ContactElement> read;
    while (reader.left() > 0) {
        ContactElement element;
        element.dataId = reader.u32();
        element.type = reader.u16();
        element.flags = reader.u16();
        const std::uint16_t length = reader.u16();
        const auto data = reader.bytes(length);
        // One test covers the five reads above. With 14 bytes left and a length of 5, the fixed
        // fields take 10 and bytes(5) fails on the remaining 4.
        if (!reader.ok())
            return false;
        element.data.assign(data.begin(), data.end());
        read.push_back(std::move(element));
    }
    // left() is 0 for a failed reader too, so one that arrives failed skips the loop and is caught
    // here, even with a count of 0.
    if (!reader.ok() || read.size() != count)
        return false;
    elements = std::move(read);
    return true;
}

void writeContactElement(Writer& writer, const ContactElement& element)
{
    const std::size_t length = std::min<std::size_t>(element.data.size(), 0xFFFF);
    writer.u32(element.dataId);
    writer.u16(element.type);
    writer.u16(element.flags);
    writer.u16(static_cast<std::uint16_t>(length));
    writer.bytes(std::span(element.data).first(length));
}

std::vector<std::uint8_t> joinValueLabel(std::string_view value, std::string_view label)
{
    std::vector<std::uint8_t> out(value.begin(), value.end());
    if (!label.empty()) {
        out.push_back(0);
        out.insert(out.end(), label.begin(), label.end());
    }
    return out;
}

void splitValueLabel(std::span<const std::uint8_t> data, std::string& value, std::string& label)
{
    // The first zero byte divides the two, so a value holding one would not survive joinValueLabel
    // and back. Without a zero the whole data is the value and the label is emptied.
    const auto zero = std::find(data.begin(), data.end(), std::uint8_t{0});
    value.assign(data.begin(), zero);
    label.clear();
    if (zero != data.end())
        label.assign(zero + 1, data.end());
}

} // namespace agent
