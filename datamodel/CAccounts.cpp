#include "datamodel/CAccounts.h"

#include "datamodel/PimListPacking.h"

namespace Pim {

CAccounts::CAccounts() = default;

CAccounts::CAccounts(const CAccounts& other) = default;

CAccounts& CAccounts::operator=(const CAccounts& other)
{
    if (this == &other)
        return *this;
    const int before = m_nCount;
    for (POSITION pos = other.GetHeadPosition(); pos;)
        AddTail(other.GetNext(pos), 0, false);
    for (int i = 0; i < before && m_pHead; ++i) {
        const bool owned = m_pHead->owned;
        CAccount* element = RemoveHead();
        if (!owned)
            continue;
        // An element that stays in the list through the new nodes keeps an
        // owner: the first such node takes over.
        CX_LIST_NODE* kept = m_pHead;
        while (kept && kept->data != element)
            kept = kept->next;
        if (kept)
            kept->owned = true;
        else
            delete element;
    }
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
    sundrix::pimlist::unpack(*this, prefix, u"CAccounts", u".m_sName", package);
}

} // namespace Pim
