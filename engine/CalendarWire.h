// The calendar family's payloads: an event as a counted list of short TLV
// elements (commands 214-218), the calendar list (212) and the repeat kinds.
// Pure functions over byte spans; every length is checked against the bytes
// left before it is used. Any thread.
#pragma once

#include "datamodel/CCalendarInfo.h"
#include "datamodel/CCalendars.h"
#include "engine/AgentCodec.h"

#include <cstdint>
#include <span>

namespace engine {

// Element types of an event.
enum : std::uint16_t {
    kCalEventHandle = 512,
    kCalCalendarHandle = 513,
    kCalFlags = 514, // bit 0 all-day, bit 1 has a reminder
    kCalStart = 515,
    kCalEnd = 516,
    kCalRepeatKind = 517,
    kCalRepeatEnd = 518,
    kCalRecurRule = 519,
    kCalReminder = 520, // u16 method, u32 minutes before the start
    kCalSubject = 521,
    kCalDescription = 522,
    kCalLocation = 523,
    kCalAccess = 525,
};

// Text limits of the event record, in UTF-16 units without the terminator.
inline constexpr std::size_t kCalLongText = 6000;
inline constexpr std::size_t kCalLocationText = 512;

// Wire kind 0-7 to the event's repeat code; 0 for a kind above 7.
DWORD RepeatCodeOfKind(std::uint16_t kind);
// The kind an event is written with: custom (7) only with a rule text; a
// code without a kind gives 0.
std::uint16_t RepeatKindOfEvent(const CCalendarInfo& event);

// Timed events travel as moments and take the PC's local time; all-day
// events travel as whole UTC days and keep their dates in every zone.
// The event is emptied first. False (event empty) under 2 bytes and for a
// truncated event: an element cut off, or fewer elements than the count
// says (count 0: the elements up to the end of the payload).
bool ParseCalendarEvent(std::span<const std::uint8_t> payload, CCalendarInfo& event);
// Payload of 217 (add) or 218 (modify: leading u32 handle and element 512).
// Returns the element count.
int BuildCalendarEvent(Bytes& out, const CCalendarInfo& event, bool add);
// The list is emptied first; -1 under 2 bytes, else the calendars read
// (never more than the bytes hold, whatever the count says).
int ParseCalendarList(std::span<const std::uint8_t> payload, Calendar::CCalendars& list);

// "%x" of a handle, and back (hexadecimal digits up to the first other
// character; 0 for an empty text; digits past 32 bits are dropped).
CxString HexHandle(std::uint32_t value);
std::uint32_t ParseHexHandle(const char16_t* text);

} // namespace engine
