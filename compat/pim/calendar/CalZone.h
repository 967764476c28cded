// The time zone the PC calendar's local dates are in: a zone of the tz
// database through libical, named by the caller (tests) or taken from the
// user's settings ($TZ, else /etc/localtime). The UI thread's; libical's zone
// table is not thread-safe.
#pragma once

#include "pimcalendar_export.h"

#include "compat/pim/calendar/OleDates.h"

#include <string>

namespace compat::pim {

class PIMCALENDAR_EXPORT CalZone
{
public:
    // An unknown name gives UTC.
    explicit CalZone(const std::string& name);
    static CalZone user();

    // The tz name ("UTC" when unknown).
    const std::string& name() const { return m_name; }
    bool isUtc() const { return m_zone == nullptr; }
    // libical's zone (icaltimezone*), null for UTC.
    void* icalZone() const { return m_zone; }

    // With the zone's daylight saving on that date.
    CivilTime fromUtc(const CivilTime& utc) const;
    CivilTime toUtc(const CivilTime& local) const;

private:
    std::string m_name;
    void* m_zone = nullptr;
};

} // namespace compat::pim
