// Byte layout of the agent link: the 10-byte packet header, the big-endian
// integers, agent strings and TLV elements of the payloads, and the phone
// path helpers. Pure functions over byte spans; no sockets. Any thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

inline constexpr std::size_t kPacketHeaderSize = 10;
inline constexpr std::uint8_t kPacketMagic0 = 0x77; // 'w'
inline constexpr std::uint8_t kPacketMagic1 = 0x49; // 'I'
inline constexpr std::uint16_t kReplyBit = 0x8000;
inline constexpr std::uint8_t kFlagLargePayload = 0x01;
// Pieces moved per socket call in both directions; the agent uses the same.
inline constexpr std::size_t kPieceSize = 0x8000;
// Agent strings carry a 16-bit byte length.
inline constexpr std::size_t kMaxAgentString = 0xFFFF;

using Bytes = std::vector<std::uint8_t>;

struct PacketHeader
{
    std::uint8_t magic0 = kPacketMagic0;
    std::uint8_t magic1 = kPacketMagic1;
    std::uint16_t command = 0;
    std::uint8_t status = 0;
    std::uint8_t flags = 0;
    std::uint32_t length = 0; // payload bytes after the header

    bool operator==(const PacketHeader&) const = default;
};

enum class Decode { Ok, NeedMore, Malformed };

std::array<std::uint8_t, kPacketHeaderSize> encodePacketHeader(const PacketHeader& header);
// NeedMore below 10 bytes; Malformed when the magic is not magic0 magic1.
Decode decodePacketHeader(std::span<const std::uint8_t> bytes, PacketHeader& header,
    std::uint8_t magic0 = kPacketMagic0, std::uint8_t magic1 = kPacketMagic1);

// Reads big-endian fields. A read that would pass the end fails, leaves the
// target and the position alone, and never allocates first.
class PayloadReader
{
public:
    explicit PayloadReader(std::span<const std::uint8_t> bytes)
        : m_bytes(bytes)
    { }

    bool u8(std::uint8_t& value);
    bool u16(std::uint16_t& value);
    bool u32(std::uint32_t& value);
    bool u64(std::uint64_t& value); // two u32, high half first
    // u16 byte length, then that many UTF-8 bytes.
    bool agentString(std::string& utf8);
    bool take(std::size_t count, std::span<const std::uint8_t>& data);

    std::size_t position() const { return m_pos; }
    std::size_t remaining() const { return m_bytes.size() - m_pos; }
    std::span<const std::uint8_t> rest() const { return m_bytes.subspan(m_pos); }

private:
    std::span<const std::uint8_t> m_bytes;
    std::size_t m_pos = 0;
};

bool ReadBeU16(PayloadReader& reader, std::uint16_t& value);
bool ReadBeU32(PayloadReader& reader, std::uint32_t& value);
bool ReadBeU64(PayloadReader& reader, std::uint64_t& value);
// False when the length or the bytes pass the end; a length of 0 leaves text
// unchanged. With convertLineEnds every "\n" becomes "\r\n".
bool ReadAdString(PayloadReader& reader, std::u16string& text, bool convertLineEnds);

void PutBeU16(Bytes& out, std::uint16_t value);
void PutBeU32(Bytes& out, std::uint32_t value);
void PutBeU64(Bytes& out, std::uint64_t value);
void PutBeU16At(Bytes& out, std::size_t offset, std::uint16_t value);
// UTF-8 behind a u16 byte length; with convertLineEnds "\r\n" becomes "\n"
// first. A text over 65535 bytes is cut at a character boundary.
void WriteAdString(Bytes& out, std::u16string_view text, bool convertLineEnds);
void WriteAdString(Bytes& out, std::string_view utf8);
// u16 type, u16 length, value; false (nothing written) above 65535 bytes.
bool AddTlv(Bytes& out, std::uint16_t type, const void* data, std::size_t length);
bool AddTlvU16(Bytes& out, std::uint16_t type, std::uint16_t value);
bool AddTlvU32(Bytes& out, std::uint16_t type, std::uint32_t value);
// u16 tag, then the text as an agent string with "\r\n" turned into "\n".
void AddTaggedString(Bytes& out, std::uint16_t tag, std::u16string_view text);

// UTF-8 cut to at most maxBytes without splitting a character.
std::string_view cutUtf8(std::string_view text, std::size_t maxBytes);

// Phone paths use '/'.
std::u16string GetAgentFileName(std::u16string_view path);
std::u16string GetAgentParentPath(std::u16string_view path);
std::u16string JoinAgentPath(std::u16string_view folder, std::u16string_view name);

} // namespace engine
