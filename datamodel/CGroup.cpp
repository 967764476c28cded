/*
 * Implements a record with an account handle, a name and flag bits on top of CHandleable, which
 * supplies the record's own handle. Copying leaves the handle to the base's rule, and packing
 * nests the base's items below this record's prefix.
 */
#include "datamodel/CGroup.h"

#include "datamodel/RecordItems.h"

namespace Pim {

using namespace sundrix::items;

CGroup::CGroup() = default;

CGroup::CGroup(const char16_t* name, DWORD flags)
    : m_dwFlags(flags)
{
    SetName(name);
}

CGroup::CGroup(const CGroup& other)
    : CHandleable()
{
    *this = other;
}

CGroup& CGroup::operator=(const CGroup& other)
{
    if (this == &other)
        return *this;
    // The copy constructor arrives here with self flag 0, so a copy takes the source's handle text
    // without becoming a self handle.
    assignHandleFrom(other);
    m_hAccount = other.m_hAccount;
    m_sName = other.m_sName;
    m_dwFlags = other.m_dwFlags;
    return *this;
}

bool CGroup::operator==(const CGroup& other) const
{
    return this == &other
        || (m_hAccount == other.m_hAccount && m_sName == other.m_sName && m_dwFlags == other.m_dwFlags);
}

void CGroup::PackData(const char16_t* prefix, CPackageBlk& package) const
{
    const CxString base(prefix ? prefix : u"");
    // The prefix "G" gives "G.super.m_sHandle" beside "G.m_sName"; UnpackData must build the same
    // keys.
    CHandleable::PackData(base + u".super", package);
    addText(package, base + u".m_hAccount", m_hAccount);
    addText(package, base + u".m_sName", m_sName);
    addNumber(package, base + u".m_dwFlags", m_dwFlags);
}

void CGroup::UnpackData(const char16_t* prefix, CUnpackageBlk& package)
{
    const CxString base(prefix ? prefix : u"");
    CHandleable::UnpackData(base + u".super", package);
    readText(package, base + u".m_hAccount", m_hAccount);
    readText(package, base + u".m_sName", m_sName);
    readNumber(package, base + u".m_dwFlags", m_dwFlags);
}

} // namespace Pim
