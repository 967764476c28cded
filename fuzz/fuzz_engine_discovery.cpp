// Arbitrary bytes as a discovery datagram (header, length and check value)
// and as the deciphered identity inside a reply.
#include "engine/DiscoveryCodec.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::span<const std::uint8_t> bytes(data, size);
    std::span<const std::uint8_t> payload;
    for (std::uint16_t command : {engine::kDiscoveryCommand, std::uint16_t(engine::kDiscoveryCommand | 0x8000)}) {
        if (engine::ParseDiscoveryDatagram(bytes, command, payload) == engine::Decode::Ok
            && payload.data() + payload.size() + 2 > data + size)
            __builtin_trap(); // the payload and its check value lie inside the datagram
    }
    engine::CAgentInfo agent;
    engine::ParseDiscoveryIdentity(bytes, agent);
    return 0;
}
