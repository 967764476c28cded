#include "datamodel/CCalendars.h"

#include "datamodel/PimListPacking.h"

namespace Calendar {

CCalendars& CCalendars::operator=(const CCalendars& other)
{
    assignKeepingOwners(other);
    return *this;
}

void CCalendars::PackData(const char16_t* prefix, CPackageBlk& package) const
{
    sundrix::pimlist::pack(*this, prefix, u"CCalendars", package);
}

void CCalendars::UnpackData(const char16_t* prefix, CUnpackageBlk& package)
{
    // Every packed calendar carries its name item, the shortest of its keys.
    sundrix::pimlist::unpack(*this, prefix, u"CCalendars", u".m_sName", package);
}

} // namespace Calendar
