// One .ics file of the calendar folder and its conversion to and from
// OL_CAL_ITEM. The file's event is its VEVENT without a RECURRENCE-ID;
// occurrences overridden in the file, other components and every property
// the conversion does not know stay as they were. A write changes only the
// properties whose value differs from what the file says, so an unchanged
// item leaves the file's meaning untouched, and every field that enters the
// item checksum reads back exactly as written. One thread per document.
#pragma once

#include "pimcalendar_export.h"

#include "compat/pim/calendar/CalZone.h"
#include "compat/pim/calendar/OlCalItem.h"

#include <memory>
#include <string>
#include <string_view>

namespace compat::pim {

class PIMCALENDAR_EXPORT IcsDocument
{
public:
    // The longest file read; larger ones are refused, not cut.
    static constexpr std::size_t kMaxFileBytes = 4 * 1024 * 1024;

    ~IcsDocument();
    IcsDocument(const IcsDocument&) = delete;
    IcsDocument& operator=(const IcsDocument&) = delete;

    // Null, with why in words, for text that holds no VCALENDAR with a
    // VEVENT, or more than one event (another UID, or a second VEVENT
    // without RECURRENCE-ID), or is too large or nested too deep.
    static std::unique_ptr<IcsDocument> parse(std::string_view text, std::string* why);
    // A calendar holding one empty event with the given UID.
    static std::unique_ptr<IcsDocument> create(const std::string& uid);

    // Fills the item's fields that the file carries (EntryID is the
    // caller's); the other fields keep their values.
    void read(OL_CAL_ITEM& item, const CalZone& zone) const;
    // Writes the item into the event. An all-day item that ends at or
    // before its start gets End = Start + 1 day, in the item too. nowUtc
    // stamps LAST-MODIFIED (an OLE date in UTC).
    void write(OL_CAL_ITEM& item, const CalZone& zone, double nowUtc);

    std::string text() const;

private:
    explicit IcsDocument(void* calendar);
    void* event() const;

    void* m_calendar; // icalcomponent*
};

} // namespace compat::pim
