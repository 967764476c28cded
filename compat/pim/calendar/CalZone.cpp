/*
 * Converts civil times between UTC and one named zone through libical. A null m_zone stands for
 * UTC, and both conversions then return their input unchanged.
 */
#include "compat/pim/calendar/CalZone.h"

#include "compat/pim/calendar/IcalTime.h"

#include <libical/ical.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace compat::pim {

namespace {

// Zones written as TZID=Europe/Berlin, the form other tools write, not
// libical's own prefixed ids.
void useBareZoneIds()
{
    // The prefix is a process-wide libical setting. The static makes it happen once, and the
    // constructor calls this before its first zone lookup.
    static const bool done = [] {
        icaltimezone_set_tzid_prefix("");
        return true;
    }();
    (void)done;
}

CivilTime fromIcal(const icaltimetype& v)
{
    return CivilTime{v.year, v.month, v.day, v.hour, v.minute, v.second};
}

} // namespace

CalZone::CalZone(const std::string& name)
    : m_name("UTC")
{
    useBareZoneIds();
    if (name.empty() || name == "UTC" || name == "Etc/UTC")
        return;
    // Name and zone are set together, so an unknown name leaves both saying UTC.
    if (icaltimezone* zone = icaltimezone_get_builtin_timezone(name.c_str())) {
        m_zone = zone;
        m_name = name;
    }
}

CalZone CalZone::user()
{
    // A leading colon, as in ":Europe/Berlin", is dropped.
    if (const char* tz = std::getenv("TZ"); tz != nullptr && *tz != '\0')
        return CalZone(tz[0] == ':' ? tz + 1 : tz);
    std::error_code error;
    const auto target = std::filesystem::read_symlink("/etc/localtime", error);
    if (!error) {
        const std::string text = target.string();
        // "zoneinfo/" has 9 characters, so "/usr/share/zoneinfo/Europe/Berlin" gives
        // "Europe/Berlin".
        const auto at = text.find("zoneinfo/");
        if (at != std::string::npos)
            return CalZone(text.substr(at + 9));
    }
    return CalZone("UTC");
}

CivilTime CalZone::fromUtc(const CivilTime& utc) const
{
    if (m_zone == nullptr)
        return utc;
    icaltimetype v = icalDateTimeOf(utc);
    icaltimezone_convert_time(&v, icaltimezone_get_utc_timezone(), static_cast<icaltimezone*>(m_zone));
    return fromIcal(v);
}

CivilTime CalZone::toUtc(const CivilTime& local) const
{
    if (m_zone == nullptr)
        return local;
    icaltimetype v = icalDateTimeOf(local);
    icaltimezone_convert_time(&v, static_cast<icaltimezone*>(m_zone), icaltimezone_get_utc_timezone());
    return fromIcal(v);
}

} // namespace compat::pim
