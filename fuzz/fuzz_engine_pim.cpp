// Arbitrary bytes as calendar and message reply payloads: the first byte
// picks the reader (an event, the calendar list, a message record). Whatever
// is read is written back and read again, so the writers meet odd records too.
#include "engine/CalendarWire.h"
#include "engine/MessageWire.h"

#include <cstddef>
#include <cstdint>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::span<const std::uint8_t> payload(data + 1, size - 1);
    switch (data[0] % 3) {
    case 0: {
        auto event = std::make_unique<CCalendarInfo>();
        if (engine::ParseCalendarEvent(payload, *event)) {
            engine::Bytes out;
            engine::BuildCalendarEvent(out, *event, (data[0] & 0x80) != 0);
            auto again = std::make_unique<CCalendarInfo>();
            engine::ParseCalendarEvent(out, *again);
        }
        break;
    }
    case 1: {
        Calendar::CCalendars list;
        engine::ParseCalendarList(payload, list);
        break;
    }
    default: {
        CSmContext message;
        if (engine::ParseMessageRecord(payload, message)) {
            engine::Bytes out;
            if (engine::BuildMessageRecord(out, message)) {
                CSmContext again;
                engine::ParseMessageRecord(out, again);
            }
        }
        break;
    }
    }
    return 0;
}
