/*
 * Builds the discovery request and takes received datagrams apart. A request is a header, the
 * digest of the framed token and a CRC over both. ParseDiscoveryDatagram checks a datagram and
 * yields its payload as it stands; the caller deciphers that before ParseDiscoveryIdentity reads
 * the agent's fields from it.
 */
#include "engine/DiscoveryCodec.h"

#include "engine/AgentCrypto.h"

namespace engine {

namespace {

// Entry i is the CRC effect of the top byte i after eight shifts. For i = 1 the value 0x0100
// reaches 0x8000 after seven shifts, and the eighth pushes the bit out and leaves 0x1021.
constexpr std::array<std::uint16_t, 256> makeTable()
{
    std::array<std::uint16_t, 256> table{};
    for (unsigned i = 0; i < 256; ++i) {
        std::uint16_t v = static_cast<std::uint16_t>(i << 8);
        for (int bit = 0; bit < 8; ++bit)
            v = static_cast<std::uint16_t>((v & 0x8000) ? (v << 1) ^ 0x1021 : v << 1);
        table[i] = v;
    }
    return table;
}

constexpr auto kTable = makeTable();
constexpr std::uint16_t kStart = 0xFFFF;

} // namespace

std::uint16_t CAgentCRC::Compute(std::span<const std::uint8_t> bytes)
{
    // Empty input returns this start value. A single byte 0xFF gives index 0xFF ^ 0xFF = 0, whose
    // entry is 0, so the result is 0xFF00.
    std::uint16_t value = kStart;
    for (std::uint8_t b : bytes)
        value = static_cast<std::uint16_t>(kTable[((value >> 8) ^ b) & 0xFF] ^ (value << 8));
    return value;
}

std::string DiscoveryFrame(std::string_view tokenUtf8)
{
    return "[VELTRAX]-" + std::string(tokenUtf8) + "-[VERDIGO]";
}

Bytes BuildDiscoveryRequest(std::string_view tokenUtf8)
{
    const std::string frame = DiscoveryFrame(tokenUtf8);
    const auto digest = MakeDigest(std::span(reinterpret_cast<const std::uint8_t*>(frame.data()), frame.size()))
                            .value_or(std::array<std::uint8_t, 16>{});
    PacketHeader h;
    h.magic0 = kDiscoveryMagic0;
    h.magic1 = kDiscoveryMagic1;
    h.command = kDiscoveryCommand;
    h.length = static_cast<std::uint32_t>(digest.size());
    const auto head = encodePacketHeader(h);
    Bytes out(head.begin(), head.end());
    out.insert(out.end(), digest.begin(), digest.end());
    // Computed over header and digest before its own two bytes are appended, the same range the
    // parser checks.
    PutBeU16(out, CAgentCRC::Compute(out));
    return out;
}

Decode ParseDiscoveryDatagram(
    std::span<const std::uint8_t> datagram, std::uint16_t command, std::span<const std::uint8_t>& payload)
{
    PacketHeader h;
    // The size arithmetic below is unsigned and relies on this call having refused anything
    // shorter than a header.
    const Decode d = decodePacketHeader(datagram, h, kDiscoveryMagic0, kDiscoveryMagic1);
    if (d != Decode::Ok)
        return d;
    if (h.command != command)
        return Decode::Malformed;
    // The length is checked against the bytes there before the check value is read.
    if (datagram.size() - kPacketHeaderSize < 2 || h.length > datagram.size() - kPacketHeaderSize - 2)
        return Decode::NeedMore;
    const std::size_t body = kPacketHeaderSize + h.length;
    const std::uint16_t check = static_cast<std::uint16_t>((datagram[body] << 8) | datagram[body + 1]);
    if (CAgentCRC::Compute(datagram.first(body)) != check)
        return Decode::Malformed;
    // A view into the caller's datagram, valid only as long as that buffer. It is set on success
    // alone, and bytes after the check value are ignored.
    payload = datagram.subspan(kPacketHeaderSize, h.length);
    return Decode::Ok;
}

bool ParseDiscoveryIdentity(std::span<const std::uint8_t> plain, CAgentInfo& info)
{
    PayloadReader r(plain);
    // Fields are read into a copy, so a reply cut short leaves info untouched, and members the
    // reply does not carry keep their earlier values.
    CAgentInfo out = info;
    std::uint32_t address = 0;
    if (!r.u32(address))
        return false;
    out.address = address;
    for (std::u16string* text : {&out.m_sPhoneBrandName, &out.m_sPhoneManfrName, &out.m_sPhoneModelName,
             &out.m_sSysVerName, &out.m_sPhoneDeviceId}) {
        if (!ReadAdString(r, *text, false))
            return false;
    }
    std::uint16_t number2 = 0;
    if (r.u16(number2))
        out.m_nNumber2 = number2;
    info = out;
    return true;
}

} // namespace engine
