// Byte layout of UDP discovery: "VD" packets with a trailing big-endian
// check value that the length field does not count, the request's token
// digest, and the agent identity inside the deciphered reply. Pure
// functions; any thread.
#pragma once

#include "engine/AdDeviceInfo.h"
#include "engine/AgentCodec.h"

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace engine {

inline constexpr std::uint8_t kDiscoveryMagic0 = 0x56; // 'V'
inline constexpr std::uint8_t kDiscoveryMagic1 = 0x44; // 'D'
inline constexpr std::uint16_t kDiscoveryCommand = 0x0100;
inline constexpr std::size_t kMaxDiscoveryDatagram = 512;

// Check value shared with the agent: CRC-16, polynomial 0x1021, start
// 0xFFFF, table-driven, most significant bit first.
class CAgentCRC
{
public:
    static std::uint16_t Compute(std::span<const std::uint8_t> bytes);
};

// The text whose digest the request carries: the token in the fixed frame
// the agent shares.
std::string DiscoveryFrame(std::string_view tokenUtf8);

// Header, the 16-byte digest of the framed token, check value.
Bytes BuildDiscoveryRequest(std::string_view tokenUtf8);

// A datagram of the given command: Ok with its payload; NeedMore when it is
// shorter than a header and check value or than its length says; Malformed
// for a wrong magic, command or check value.
Decode ParseDiscoveryDatagram(
    std::span<const std::uint8_t> datagram, std::uint16_t command, std::span<const std::uint8_t>& payload);

// The deciphered reply: u32 address, brand, manufacturer, model, system
// version, device id, then u16 number 2 when two bytes remain. False when a
// required field is missing.
bool ParseDiscoveryIdentity(std::span<const std::uint8_t> plain, CAgentInfo& info);

} // namespace engine
