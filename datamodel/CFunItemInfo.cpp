/*
 * Builds a tree of items in which each owns its children and gets its id from the tick count at
 * construction. Two recursive templates walk the children for the public searches, which differ in
 * the test they pass and in whether the depth is limited. Deletion unlinks an item from the list
 * that holds it before deleting it; its destructor then deletes the subtree and, if the item has
 * both owner and parent, has the owner forget it.
 */
#include "datamodel/CFunItemInfo.h"

#include "compat/win/Messages.h"
#include "datamodel/CFunDLLInfo.h"

namespace {

// One per process; items are made on the host's UI thread only.
DWORD g_lastFunItemId = 0;

// A null b matches no item, not even one whose text is empty.
bool sameText(const CxString& a, const char16_t* b)
{
    return b && a.Compare(b) == 0;
}

template<typename Test>
CFunItemInfo* findDeep(const CxPtrList& children, const Test& test)
{
    POSITION pos = children.GetHeadPosition();
    while (pos) {
        auto* child = static_cast<CFunItemInfo*>(children.GetNext(pos));
        if (test(*child))
            return child;
    }
    // The second pass starts again at the head, so a match among direct children wins over a
    // deeper one: with children A and B, and C below A, the order is A, B, C.
    pos = children.GetHeadPosition();
    while (pos) {
        auto* child = static_cast<CFunItemInfo*>(children.GetNext(pos));
        if (CFunItemInfo* found = findDeep(child->m_Children, test))
            return found;
    }
    return nullptr;
}

template<typename Test>
CFunItemInfo* findLevels(const CxPtrList& children, int levels, const Test& test)
{
    POSITION pos = children.GetHeadPosition();
    while (pos) {
        auto* child = static_cast<CFunItemInfo*>(children.GetNext(pos));
        if (test(*child))
            return child;
    }
    // Checked after the first pass, so zero or less still tests the direct children; 2 adds the
    // grandchildren.
    if (levels <= 1)
        return nullptr;
    pos = children.GetHeadPosition();
    while (pos) {
        auto* child = static_cast<CFunItemInfo*>(children.GetNext(pos));
        if (CFunItemInfo* found = findLevels(child->m_Children, levels - 1, test))
            return found;
    }
    return nullptr;
}

} // namespace

namespace sundrix {

DWORD nextFunItemId(DWORD tick)
{
    // After id 1000, tick 1000 gives 1001 and tick 5000 gives 5000. After 0xFFFFFFFF the sum wraps
    // to 0, which the next step turns into 1.
    DWORD id = g_lastFunItemId >= tick ? g_lastFunItemId + 1 : tick;
    if (id == 0)
        id = 1;
    g_lastFunItemId = id;
    return id;
}

} // namespace sundrix

CFunItemInfo::CFunItemInfo(CFunDLLInfo* owner, CFunItemInfo* parent)
    : m_dwUniqueID(sundrix::nextFunItemId(compat::tickCount()))
    , m_pOwner(owner)
    , m_pParent(parent)
{ }

CFunItemInfo::~CFunItemInfo()
{
    RemoveAllItem();
    // The host keeps the selected and the popup item in the descriptor; a
    // deleted item must not stay there.
    if (m_pOwner && m_pParent)
        m_pOwner->ForgetItem(this);
}

CFunItemInfo* CFunItemInfo::FindItemByID(DWORD id) const
{
    return findDeep(m_Children, [id](const CFunItemInfo& i) { return i.m_dwUniqueID == id; });
}

CFunItemInfo* CFunItemInfo::FindItemByHSUniqueID(const char16_t* id) const
{
    return findDeep(m_Children, [id](const CFunItemInfo& i) { return sameText(i.m_strHSUniqueID, id); });
}

CFunItemInfo* CFunItemInfo::FindItemByData(void* data) const
{
    return findDeep(m_Children, [data](const CFunItemInfo& i) { return i.m_pData == data; });
}

CFunItemInfo* CFunItemInfo::FindItemByName(const char16_t* name, int levels) const
{
    return findLevels(m_Children, levels, [name](const CFunItemInfo& i) { return sameText(i.m_strName, name); });
}

CFunItemInfo* CFunItemInfo::FindItemByDir(const char16_t* dir, int levels) const
{
    return findLevels(m_Children, levels, [dir](const CFunItemInfo& i) { return sameText(i.m_strDir, dir); });
}

bool CFunItemInfo::DeleteItem(DWORD id)
{
    POSITION pos = m_Children.GetHeadPosition();
    while (pos) {
        const POSITION at = pos;
        auto* child = static_cast<CFunItemInfo*>(m_Children.GetNext(pos));
        if (child->m_dwUniqueID == id) {
            // GetNext has already moved pos on, hence the saved position. Unlinking comes first so
            // that the list no longer holds the child while its destructor runs.
            m_Children.RemoveAt(at);
            delete child;
            return true;
        }
        if (child->DeleteItem(id))
            return true;
    }
    return false;
}

void CFunItemInfo::RemoveAllItem()
{
    while (!m_Children.IsEmpty())
        delete static_cast<CFunItemInfo*>(m_Children.RemoveHead());
}
