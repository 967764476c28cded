/*
 * Builds and checks the packets of UDP discovery. Requests and replies go through one framing
 * routine, which puts a header before the payload and a check value over both after it. A request
 * carries the MD5 digest of the framed token, so decoding yields a digest to compare and not the
 * token. A reply carries the identity enciphered. Nothing is kept between calls, and the checksum
 * table is built at compile time.
 */
#include "agent/DiscoveryWire.h"

#include "agent/Crypto.h"
#include "agent/Wire.h"

namespace agent {

namespace {

constexpr std::uint8_t kDiscMagic0 = 'V';
constexpr std::uint8_t kDiscMagic1 = 'D';

constexpr std::array<std::uint16_t, 256> makeTable()
{
    std::array<std::uint16_t, 256> table{};
    for (unsigned i = 0; i < 256; ++i) {
        // Each entry is the remainder for one byte entering at the top. For i = 1, 0x0100 reaches
        // 0x8000 after seven shifts and the eighth gives 0x11021; the mask below drops the carried
        // bit and leaves 0x1021.
        unsigned value = i << 8;
        for (int bit = 0; bit < 8; ++bit)
            value = (value & 0x8000) ? ((value << 1) ^ 0x1021) : (value << 1);
        table[i] = static_cast<std::uint16_t>(value & 0xFFFF);
    }
    return table;
}

constexpr auto kTable = makeTable();

std::vector<std::uint8_t> frame(std::uint16_t command, std::span<const std::uint8_t> payload)
{
    Writer writer;
    writer.u8(kDiscMagic0);
    writer.u8(kDiscMagic1);
    writer.u16(command);
    writer.u8(0); // status
    writer.u8(0); // flags
    writer.u32(static_cast<std::uint32_t>(payload.size()));
    writer.bytes(payload);
    // Must come after the payload and before take(): the check value covers every byte written so
    // far, magic included.
    writer.u16(discoveryChecksum(writer.data()));
    return writer.take();
}

} // namespace

std::uint16_t discoveryChecksum(std::span<const std::uint8_t> bytes)
{
    std::uint16_t value = 0xFFFF;
    for (const std::uint8_t byte : bytes)
        value = static_cast<std::uint16_t>(kTable[((value >> 8) ^ byte) & 0xFF] ^ (value << 8));
    return value;
}

std::string pairingFrame(std::string_view token)
{
    return "[VELTRAX]-" + std::string(token) + "-[VERDIGO]";
}

std::vector<std::uint8_t> encodeDiscoveryRequest(std::string_view token)
{
    const std::string text = pairingFrame(token);
    const auto digest = md5(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    return frame(kDiscoveryCommand, digest);
}

std::optional<std::array<std::uint8_t, 16>> decodeDiscoveryRequest(std::span<const std::uint8_t> datagram)
{
    if (datagram.size() < kHeaderSize + 2 || datagram[0] != kDiscMagic0 || datagram[1] != kDiscMagic1)
        return std::nullopt;
    Reader reader(datagram.subspan(2));
    const std::uint16_t command = reader.u16();
    reader.u8(); // status
    reader.u8(); // flags
    const std::uint32_t length = reader.u32();
    // The length is pinned to 16 before it enters the size sum, so a huge value from the wire
    // cannot wrap it. The exact size match refuses trailing bytes and keeps the slices below in
    // range.
    if (command != kDiscoveryCommand || length != 16 || datagram.size() != kHeaderSize + length + 2)
        return std::nullopt;
    const auto body = datagram.first(kHeaderSize + length);
    Reader tail(datagram.subspan(kHeaderSize + length));
    if (tail.u16() != discoveryChecksum(body))
        return std::nullopt;
    std::array<std::uint8_t, 16> digest{};
    std::copy(body.begin() + kHeaderSize, body.end(), digest.begin());
    return digest;
}

std::optional<std::vector<std::uint8_t>> encodeDiscoveryReply(
    const DiscoveryIdentity& identity, std::span<const std::uint8_t> keyPhrase)
{
    // The order of these writes is the wire layout, so a field moved here changes what the other
    // end reads.
    Writer plain;
    plain.u32(identity.address);
    plain.text(identity.brand);
    plain.text(identity.manufacturer);
    plain.text(identity.model);
    plain.text(identity.systemVersion);
    plain.text(identity.deviceId);
    plain.u16(identity.number2);
    const auto cipher = desEncipher(keyPhrase, kDiscoveryIv, plain.data());
    // The engine reads at most 512 bytes; a reply that cannot fit is not sent.
    if (!cipher || cipher->size() + kHeaderSize + 2 > kMaxDatagram)
        return std::nullopt;
    return frame(static_cast<std::uint16_t>(kDiscoveryCommand | kReplyBit), *cipher);
}

} // namespace agent
