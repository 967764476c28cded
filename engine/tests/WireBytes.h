// Test support: agent payloads built piece by piece (the agent's texts,
// big-endian numbers), and the device-information reply.
#pragma once

#include "engine/AgentCodec.h"

#include <cstdint>
#include <initializer_list>
#include <string_view>

namespace enginetest {

inline engine::Bytes text(std::string_view s)
{
    engine::Bytes b;
    engine::WriteAdString(b, s);
    return b;
}

inline engine::Bytes cat(std::initializer_list<engine::Bytes> parts)
{
    engine::Bytes out;
    for (const auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

inline engine::Bytes u16(std::uint16_t v)
{
    engine::Bytes b;
    engine::PutBeU16(b, v);
    return b;
}

inline engine::Bytes u32(std::uint32_t v)
{
    engine::Bytes b;
    engine::PutBeU32(b, v);
    return b;
}

// A device-information payload of an Android 14 phone (version 6.1) with the
// model, device id and agent version code; the agent's version text ends it
// unless agentVersion is null.
inline engine::Bytes devicePayload(
    std::string_view model, std::string_view deviceId, std::uint32_t versionCode, const char* agentVersion = "1.0")
{
    engine::Bytes b = cat(
        {text("Brand"), text("Maker"), text(model), text("14"), text(deviceId), u16(6), u16(1), u32(versionCode)});
    return agentVersion ? cat({b, text(agentVersion)}) : b;
}

} // namespace enginetest
