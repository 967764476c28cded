/*
 * Gives a list class its copying, clearing and packing; both packing directions go through the
 * shared pimlist helpers with the same "CGroups" name, and unpacking also passes the ".m_sName"
 * key suffix.
 */
#include "datamodel/CGroups.h"

#include "datamodel/PimListPacking.h"

namespace Pim {

CGroups::CGroups() = default;

CGroups::CGroups(const CGroups& other) = default;

CGroups& CGroups::operator=(const CGroups& other)
{
    assignKeepingOwners(other);
    return *this;
}

CGroups::~CGroups()
{
    RemoveAll();
}

void CGroups::PackData(const char16_t* prefix, CPackageBlk& package) const
{
    sundrix::pimlist::pack(*this, prefix, u"CGroups", package);
}

void CGroups::UnpackData(const char16_t* prefix, CUnpackageBlk& package)
{
    sundrix::pimlist::unpack(*this, prefix, u"CGroups", u".m_sName", package);
}

} // namespace Pim
