#include "datamodel/CGroups.h"

#include "datamodel/PimListPacking.h"

namespace Pim {

CGroups::CGroups() = default;

CGroups::CGroups(const CGroups& other) = default;

CGroups& CGroups::operator=(const CGroups& other)
{
    if (this == &other)
        return *this;
    const int before = m_nCount;
    for (POSITION pos = other.GetHeadPosition(); pos;)
        AddTail(other.GetNext(pos), 0, false);
    for (int i = 0; i < before && m_pHead; ++i) {
        const bool owned = m_pHead->owned;
        CGroup* element = RemoveHead();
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
