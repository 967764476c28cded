/*
 * Copies, compares and packs one phone account. PackData and UnpackData build the same keys from
 * the caller's prefix and hand the handle part to the base under ".super", so a key changed in one
 * must change in the other.
 */
#include "datamodel/CAccount.h"

#include "datamodel/RecordItems.h"

namespace Pim {

using namespace sundrix::items;

CAccount::CAccount() = default;

CAccount::CAccount(const char16_t* name, const char16_t* type)
{
    SetName(name);
    SetType(type);
}

// The base starts as a default CHandleable and the assignment then copies everything, so the rules
// for taking over a handle stay in operator= alone.
CAccount::CAccount(const CAccount& other)
    : CHandleable()
{
    *this = other;
}

CAccount& CAccount::operator=(const CAccount& other)
{
    if (this == &other)
        return *this;
    assignHandleFrom(other);
    m_sName = other.m_sName;
    m_sType = other.m_sType;
    return *this;
}

bool CAccount::operator==(const CAccount& other) const
{
    return this == &other || (m_sName == other.m_sName && m_sType == other.m_sType);
}

void CAccount::PackData(const char16_t* prefix, CPackageBlk& package) const
{
    // A null prefix counts as empty text, which makes the keys start with the dot, as in
    // ".m_sName".
    const CxString base(prefix ? prefix : u"");
    CHandleable::PackData(base + u".super", package);
    addText(package, base + u".m_sName", m_sName);
    addText(package, base + u".m_sType", m_sType);
}

void CAccount::UnpackData(const char16_t* prefix, CUnpackageBlk& package)
{
    const CxString base(prefix ? prefix : u"");
    CHandleable::UnpackData(base + u".super", package);
    readText(package, base + u".m_sName", m_sName);
    readText(package, base + u".m_sType", m_sType);
}

} // namespace Pim
