// Byte layout of the agent link: the 10-byte packet header, the integer and
// text encodings of the payloads, and contact elements. Pure functions over
// byte spans; no sockets, no state. Any thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace agent {

inline constexpr std::uint8_t kMagic0 = 0x77; // 'w'
inline constexpr std::uint8_t kMagic1 = 0x49; // 'I'
inline constexpr std::size_t kHeaderSize = 10;
inline constexpr std::uint16_t kReplyBit = 0x8000;
inline constexpr std::uint8_t kFlagLargePayload = 0x01;
// Pieces moved per socket call in both directions; the engine uses the same.
inline constexpr std::size_t kPieceSize = 0x8000;
// A request payload above this (or one marked large) goes to a file, not memory.
inline constexpr std::uint32_t kMaxMemoryPayload = 16u * 1024 * 1024;

struct Header
{
    std::uint16_t command = 0;
    std::uint8_t status = 0;
    std::uint8_t flags = 0;
    std::uint32_t length = 0; // payload bytes after the header
};

std::array<std::uint8_t, kHeaderSize> encodeHeader(const Header& header);

// 10 when a header was read, 0 when fewer than 10 bytes are there, -1 for a
// wrong magic or unknown flag bits.
int decodeHeader(std::span<const std::uint8_t> bytes, Header& header);

struct RequestPacket
{
    Header header;
    std::vector<std::uint8_t> payload;
};

// A whole in-memory request: bytes used, 0 for need-more, -1 for malformed
// (bad header, reply bit set, or a payload too large to keep in memory).
long parseRequest(std::span<const std::uint8_t> bytes, RequestPacket& packet);

// Header + payload of a reply in one buffer (the reply bit is set here).
std::vector<std::uint8_t> encodeReply(
    std::uint16_t command, std::uint8_t status, std::span<const std::uint8_t> payload);

// Reads big-endian fields from a payload. Every read checks the bytes left
// first; the first failing read makes the reader fail for good.
class Reader
{
public:
    explicit Reader(std::span<const std::uint8_t> bytes)
        : m_bytes(bytes)
    { }

    std::uint8_t u8();
    std::uint16_t u16();
    std::uint32_t u32();
    std::uint64_t u64(); // two u32, high half first
    std::string text(); // u16 byte length, then UTF-8
    std::span<const std::uint8_t> bytes(std::size_t count);

    bool ok() const { return m_ok; }
    std::size_t left() const { return m_ok ? m_bytes.size() - m_pos : 0; }
    bool atEnd() const { return m_ok && m_pos == m_bytes.size(); }

private:
    bool take(std::size_t count);

    std::span<const std::uint8_t> m_bytes;
    std::size_t m_pos = 0;
    bool m_ok = true;
};

// Appends big-endian fields to a payload.
class Writer
{
public:
    void u8(std::uint8_t value);
    void u16(std::uint16_t value);
    void u32(std::uint32_t value);
    void u64(std::uint64_t value);
    // Texts longer than 65535 bytes are cut at a character boundary.
    void text(std::string_view value);
    void bytes(std::span<const std::uint8_t> data);
    // Short TLV form: u16 type, u16 length, value.
    void tlv(std::uint16_t type, std::span<const std::uint8_t> value);
    void tlvText(std::uint16_t type, std::string_view value);
    void tlvU32(std::uint16_t type, std::uint32_t value);
    void tlvU64(std::uint16_t type, std::uint64_t value);
    void putU16At(std::size_t offset, std::uint16_t value);

    std::size_t size() const { return m_bytes.size(); }
    const std::vector<std::uint8_t>& data() const { return m_bytes; }
    std::vector<std::uint8_t> take() { return std::move(m_bytes); }

private:
    std::vector<std::uint8_t> m_bytes;
};

inline constexpr std::uint16_t kPreferredFlag = 0x0100;
inline constexpr std::uint16_t kTypeName = 0x0700;
inline constexpr std::uint16_t kTypePhoto = 0xFE50;

// One contact field on the wire: u32 data id, u16 type, u16 flags, u16 length,
// data. Text data is the UTF-8 value, optionally a 0x00 byte and a label;
// photo data is the picture file's bytes.
struct ContactElement
{
    std::uint32_t dataId = 0;
    std::uint16_t type = 0;
    std::uint16_t flags = 0;
    std::vector<std::uint8_t> data;

    bool operator==(const ContactElement&) const = default;
};

// Elements from the reader until its end. Returns false (elements unchanged)
// when the count disagrees or an element runs past the end.
bool readContactElements(Reader& reader, std::uint16_t count, std::vector<ContactElement>& elements);
void writeContactElement(Writer& writer, const ContactElement& element);

// Text element data: value, then 0x00 and the label when there is one.
std::vector<std::uint8_t> joinValueLabel(std::string_view value, std::string_view label);
void splitValueLabel(std::span<const std::uint8_t> data, std::string& value, std::string& label);

} // namespace agent
