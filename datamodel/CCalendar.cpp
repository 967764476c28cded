/*
 * Copies, compares and packs one calendar on top of the handle base. The two packing methods
 * mirror each other key by key, with the base nested under ".super". Assignment takes the handle
 * through assignHandleFrom and the other members directly, so a new member has to be added to
 * assignment, comparison and both packing methods.
 */
#include "datamodel/CCalendar.h"

#include "datamodel/RecordItems.h"

using namespace sundrix::items;

namespace Calendar {

CCalendar::CCalendar()
    : m_dwFlags(0)
    , m_eAccessLevel(ACCESS_DEFAULT)
{ }

// The account handle is left empty and has to be set separately. The flags argument has 16 bits
// and fills only the low half of m_dwFlags; higher bits can be added with AddFlags.
CCalendar::CCalendar(
    const char16_t* name, const char16_t* location, const char16_t* timeZone, EAccess access, unsigned short flags)
    : m_sName(name)
    , m_dwFlags(flags)
    , m_eAccessLevel(access)
    , m_sLocation(location)
    , m_sTimeZone(timeZone)
{ }

// Delegating to the default constructor gives flags and access level defined values before the
// assignment runs.
CCalendar::CCalendar(const CCalendar& other)
    : CCalendar()
{
    *this = other;
}

CCalendar& CCalendar::operator=(const CCalendar& other)
{
    if (this == &other)
        return *this;
    assignHandleFrom(other);
    m_hAccount = other.m_hAccount;
    m_sName = other.m_sName;
    m_dwFlags = other.m_dwFlags;
    m_eAccessLevel = other.m_eAccessLevel;
    m_sLocation = other.m_sLocation;
    m_sTimeZone = other.m_sTimeZone;
    return *this;
}

bool CCalendar::operator==(const CCalendar& other) const
{
    // The same object is equal to itself without comparing any text.
    if (this == &other)
        return true;
    return m_hAccount == other.m_hAccount && m_sName == other.m_sName && m_dwFlags == other.m_dwFlags
        && m_eAccessLevel == other.m_eAccessLevel && m_sTimeZone.CompareNoCase(other.m_sTimeZone) == 0
        && m_sLocation.CompareNoCase(other.m_sLocation) == 0;
}

void CCalendar::PackData(const char16_t* prefix, CPackageBlk& package) const
{
    const CxString base(prefix ? prefix : u"");
    CHandleable::PackData(base + u".super", package);
    addText(package, base + u".m_hAccount", m_hAccount);
    addText(package, base + u".m_sName", m_sName);
    addNumber(package, base + u".m_dwFlags", m_dwFlags);
    // The signed access level travels as an unsigned number: -1 is packed as 0xFFFFFFFF, and
    // UnpackData turns it back into -1.
    addNumber(package, base + u".m_eAccessLevel", static_cast<DWORD>(m_eAccessLevel));
    addText(package, base + u".m_sLocation", m_sLocation);
    addText(package, base + u".m_sTimeZone", m_sTimeZone);
}

void CCalendar::UnpackData(const char16_t* prefix, CUnpackageBlk& package)
{
    const CxString base(prefix ? prefix : u"");
    CHandleable::UnpackData(base + u".super", package);
    readText(package, base + u".m_hAccount", m_hAccount);
    readText(package, base + u".m_sName", m_sName);
    readNumber(package, base + u".m_dwFlags", m_dwFlags);
    DWORD access = 0;
    // The level is replaced only when the read succeeds; otherwise the calendar keeps the one it
    // had, not the 0 in the local variable. The enum has a fixed 32-bit type, so it can hold
    // values that have no named constant.
    if (readNumber(package, base + u".m_eAccessLevel", access))
        m_eAccessLevel = static_cast<EAccess>(static_cast<std::int32_t>(access));
    readText(package, base + u".m_sLocation", m_sLocation);
    readText(package, base + u".m_sTimeZone", m_sTimeZone);
}

} // namespace Calendar
