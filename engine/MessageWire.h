// The message family's record (commands 304 and 306): handle, box, flags,
// time, conversation, then the parties and the text as agent strings; and
// the box numbers of the phone's folders. Pure functions; every length is
// checked against the bytes left. Any thread.
#pragma once

#include "datamodel/CSmContext.h"
#include "engine/AgentCodec.h"

#include <cstdint>
#include <span>

namespace engine {

// Fixed part of a record (handle to the reserved bytes) plus two empty texts.
inline constexpr std::size_t kMessageRecordMin = 32;
// Flag bits of a record.
inline constexpr std::uint16_t kMsgFlagRead = 0x0001;
inline constexpr std::uint16_t kMsgFlagLocked = 0x0002;
inline constexpr std::uint16_t kMsgFlagMemory0 = 0x0800;

// Box read from the phone to store type (-1 for an unknown box).
EMsgStoreType StoreTypeOfBox(std::uint16_t box);
// Store type to the box written; 0 for a type outside 0 to 4.
std::uint16_t BoxOfStoreType(EMsgStoreType type);

// False (message untouched) under 32 bytes. Otherwise the message is reset
// and filled; a text that runs past the payload ends the parse there.
bool ParseMessageRecord(std::span<const std::uint8_t> payload, CSmContext& message);
// False (nothing written) for a store type outside 0 to 4.
bool BuildMessageRecord(Bytes& out, const CSmContext& message);
// The parties joined by ",", and the message's full text.
std::u16string JoinedParties(const CSmContext& message);
std::u16string FullText(const CSmContext& message);

} // namespace engine
