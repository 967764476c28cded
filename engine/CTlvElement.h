// One typed element of an agent reply. The data stays inside the reply
// payload (not copied), so an element lives no longer than its reply.
// Plain value type; any thread.
#pragma once

#include "engine/AgentCodec.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace engine {

class CTlvElement
{
public:
    std::uint32_t type = 0;
    std::uint32_t length = 0;
    std::span<const std::uint8_t> data;
    std::uint32_t dataId = 0; // the phone's row id; 0 in lists without ids
    std::uint16_t flags = 0; // 0x0100: preferred value

    // The value as UTF-8 text; always succeeds.
    bool GetString(std::string& utf8) const;
    // Fail unless the value has exactly 2, 4 or 8 bytes.
    bool GetU16(std::uint16_t& value) const;
    bool GetU32(std::uint32_t& value) const;
    bool GetU64(std::uint64_t& value) const;
};

inline constexpr std::uint16_t kTlvPreferred = 0x0100;

// Elements from the reader's position while fewer than byteCount bytes were
// consumed and fewer than maxCount read (-1: no limit). With ids the
// extended form (u32 data id, u16 type, u16 flags, u16 length). An element
// whose header or data would pass the end (of the reader or of byteCount)
// ends the parse. Appends to list and returns its count.
std::size_t ParseTlvElements(
    PayloadReader& reader, std::size_t byteCount, long maxCount, std::vector<CTlvElement>& list, bool withIds);

} // namespace engine
