// The phone object's operation table: the name of each slot and the answer
// of the base phone for a slot that a phone kind does not provide. Pure
// tables; any thread.
#pragma once

#include "engine/LastErrors.h"

namespace engine {

inline constexpr int kPhoneSlotCount = 233;
// Slots 0-171 belong to the base phone; 172 onwards are the agent phone's own.
inline constexpr int kBaseSlotCount = 172;

struct SlotDefault
{
    int result;
    bool setsLastError;
    int lastError;
};

// nullptr for a slot without an operation of its own (or out of range).
const char* PhoneSlotName(int slot);
SlotDefault BaseSlotDefault(int slot);

} // namespace engine
