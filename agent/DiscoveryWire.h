// Byte layout of UDP discovery: "VD" packets with a trailing 16-bit check
// value, the request's token digest and the enciphered identity reply.
// Pure functions; any thread.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace agent {

inline constexpr std::uint16_t kDiscoveryCommand = 0x0100;
inline constexpr std::size_t kMaxDatagram = 512; // the engine reads no more

// The engine's default key phrase for the reply cipher: three words joined
// by single zero bytes. The agent takes it as a setting with this default.
inline constexpr std::array<std::uint8_t, 16> kDefaultDiscoveryKey
    = {'T', 'i', 'g', 'e', 'r', 0, 'H', 'a', 't', 'e', 's', 0, 'C', 'o', 'r', 'n'};
inline constexpr std::array<std::uint8_t, 8> kDiscoveryIv = {0x04, 0x06, 0x01, 0x07, 0x02, 0x00, 0x05, 0x03};

// CRC-16, polynomial 0x1021, start 0xFFFF, most significant bit first: the
// check value both ends compute over header and payload.
std::uint16_t discoveryChecksum(std::span<const std::uint8_t> bytes);

// The text whose digest the discovery request carries: the token inside the
// suite's fixed frame.
std::string pairingFrame(std::string_view token);

std::vector<std::uint8_t> encodeDiscoveryRequest(std::string_view token);

// The 16-byte digest of an accepted request; empty for anything that is not
// a well-formed request with a right check value.
std::optional<std::array<std::uint8_t, 16>> decodeDiscoveryRequest(std::span<const std::uint8_t> datagram);

struct DiscoveryIdentity
{
    std::uint32_t address = 0; // IPv4, first octet in the high byte
    std::string brand;
    std::string manufacturer;
    std::string model;
    std::string systemVersion;
    std::string deviceId;
    std::uint16_t number2 = 0;
};

// Reply datagram: command 0x8100, enciphered identity, check value.
std::optional<std::vector<std::uint8_t>> encodeDiscoveryReply(
    const DiscoveryIdentity& identity, std::span<const std::uint8_t> keyPhrase);

} // namespace agent
