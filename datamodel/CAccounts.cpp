/*
 * Copies, clears and packs the list of accounts by handing the work to the list base and the
 * shared pimlist helpers. Both directions pass the name "CAccounts", which has to stay the same
 * for packed lists to be found again.
 */
#include "datamodel/CAccounts.h"

#include "datamodel/PimListPacking.h"

namespace Pim {

CAccounts::CAccounts() = default;

CAccounts::CAccounts(const CAccounts& other) = default;

CAccounts& CAccounts::operator=(const CAccounts& other)
{
    assignKeepingOwners(other);
    return *this;
}

CAccounts::~CAccounts()
{
    RemoveAll();
}

void CAccounts::PackData(const char16_t* prefix, CPackageBlk& package) const
{
    sundrix::pimlist::pack(*this, prefix, u"CAccounts", package);
}

void CAccounts::UnpackData(const char16_t* prefix, CUnpackageBlk& package)
{
    // ".m_sName" is a key that CAccount::PackData writes for its element; renaming it there needs
    // the same change here.
    sundrix::pimlist::unpack(*this, prefix, u"CAccounts", u".m_sName", package);
}

} // namespace Pim
