/*
 * Keeps untyped pointers in a doubly linked list whose POSITION values are node addresses in
 * disguise. Insertions go through link() and single removals through unlink(), which keep head,
 * tail and count in step; the readers go through valueOf() or slotOf(), which cope with a missing
 * node. Nodes are freed by the list, the data they point to is not. A position is not checked
 * against the list and is dead once its node is removed.
 */
#include "sdk/CxPtrList.h"

#include <cstdlib>

namespace {

// What the non-const readers hand out when there is no node; cleared on every
// use so it always reads as null, whatever a caller wrote into it before.
void*& placeholder()
{
    // One slot per thread, so threads do not overwrite each other's; all missing-node references
    // of a thread share it.
    thread_local void* slot = nullptr;
    slot = nullptr;
    return slot;
}

CxPtrList::CX_LIST_NODE* nodeOf(POSITION pos)
{
    return reinterpret_cast<CxPtrList::CX_LIST_NODE*>(pos);
}

POSITION positionOf(CxPtrList::CX_LIST_NODE* node)
{
    return reinterpret_cast<POSITION>(node);
}

void report(const CxPtrList::CX_LIST_NODE* node, DWORD* tag)
{
    if (tag) {
        *tag = node->tag;
    }
}

} // namespace

CxPtrList::CX_LIST_NODE::~CX_LIST_NODE() = default;

CxPtrList::CxPtrList()
    : m_nCount(0)
    , m_pHead(nullptr)
    , m_pTail(nullptr)
{ }

// Delegating first gives an empty list with valid members, which appending relies on.
CxPtrList::CxPtrList(const CxPtrList& other)
    : CxPtrList()
{
    appendCopies(other);
}

CxPtrList::~CxPtrList()
{
    RemoveAll();
}

// Only the data pointers are taken over; the copies get tag 0 and are marked as not owned,
// whatever the source nodes held.
void CxPtrList::appendCopies(const CxPtrList& other)
{
    // Counted at the start, so a list may be added to itself.
    const int count = other.m_nCount;
    CX_LIST_NODE* node = other.m_pHead;
    for (int i = 0; i < count && node; ++i, node = node->next) {
        AddTail(node->data, 0, false);
    }
}

// Appends first and then drops the old nodes from the head, so assigning a list to itself works: A
// B becomes A B A B and, after two removals, A B. Positions taken before are dead afterwards.
CxPtrList& CxPtrList::operator=(const CxPtrList& other)
{
    const int before = m_nCount;
    appendCopies(other);
    for (int i = 0; i < before; ++i) {
        RemoveHead();
    }
    return *this;
}

CxPtrList& CxPtrList::operator+=(const CxPtrList& other)
{
    appendCopies(other);
    return *this;
}

// The two neighbours must be adjacent. A null before makes the node the new head, a null after the
// new tail; in an empty list both are null and it becomes both.
CxPtrList::CX_LIST_NODE* CxPtrList::link(CX_LIST_NODE* before, CX_LIST_NODE* after, void* data, DWORD tag, bool owned)
{
    auto* node = new CX_LIST_NODE;
    node->data = data;
    node->tag = tag;
    node->owned = owned;
    node->prev = before;
    node->next = after;
    (before ? before->next : m_pHead) = node;
    (after ? after->prev : m_pTail) = node;
    ++m_nCount;
    return node;
}

// Tag and data are read before the node is deleted; the data pointer goes back to the caller.
void* CxPtrList::unlink(CX_LIST_NODE* node, DWORD* tag)
{
    (node->prev ? node->prev->next : m_pHead) = node->next;
    (node->next ? node->next->prev : m_pTail) = node->prev;
    --m_nCount;
    report(node, tag);
    void* data = node->data;
    delete node;
    return data;
}

POSITION CxPtrList::AddHead(void* data, DWORD tag, bool owned)
{
    return positionOf(link(nullptr, m_pHead, data, tag, owned));
}

POSITION CxPtrList::AddTail(void* data, DWORD tag, bool owned)
{
    return positionOf(link(m_pTail, nullptr, data, tag, owned));
}

// A null position inserts nothing and returns null; it does not mean the head or the tail.
POSITION CxPtrList::InsertAfter(POSITION pos, void* data, DWORD tag, bool owned)
{
    CX_LIST_NODE* node = nodeOf(pos);
    return node ? positionOf(link(node, node->next, data, tag, owned)) : nullptr;
}

POSITION CxPtrList::InsertBefore(POSITION pos, void* data, DWORD tag, bool owned)
{
    CX_LIST_NODE* node = nodeOf(pos);
    return node ? positionOf(link(node->prev, node, data, tag, owned)) : nullptr;
}

void* CxPtrList::RemoveHead(DWORD* tag)
{
    return m_pHead ? unlink(m_pHead, tag) : nullptr;
}

void* CxPtrList::RemoveTail(DWORD* tag)
{
    return m_pTail ? unlink(m_pTail, tag) : nullptr;
}

// Walks from the head, so the cost grows with the index; use positions to go through a whole list.
CxPtrList::CX_LIST_NODE* CxPtrList::nodeAt(int index) const
{
    if (index < 0 || index >= m_nCount) {
        return nullptr;
    }
    CX_LIST_NODE* node = m_pHead;
    for (int i = 0; i < index && node; ++i) {
        node = node->next;
    }
    return node;
}

// Draws by std::rand: with three nodes, a draw of 7 gives index 1. The count test also prevents a
// division by zero on an empty list.
CxPtrList::CX_LIST_NODE* CxPtrList::randomNode() const
{
    return m_nCount > 0 ? nodeAt(std::rand() % m_nCount) : nullptr;
}

// A null position removes a random node, so check the result of a search before passing it on.
void* CxPtrList::RemoveAt(POSITION pos, DWORD* tag)
{
    CX_LIST_NODE* node = pos ? nodeOf(pos) : randomNode();
    return node ? unlink(node, tag) : nullptr;
}

// A negative index also picks a random node, while one past the end removes nothing and returns
// null.
void* CxPtrList::RemoveItem(int index, DWORD* tag)
{
    CX_LIST_NODE* node = index < 0 ? randomNode() : nodeAt(index);
    return node ? unlink(node, tag) : nullptr;
}

int CxPtrList::Remove(void* data, POSITION start, DWORD* tag)
{
    const POSITION found = Find(data, start);
    // This test is essential, since RemoveAt would take a null position as a wish for a random
    // node.
    if (!found) {
        return 0;
    }
    RemoveAt(found, tag);
    return 1;
}

void CxPtrList::RemoveAll()
{
    CX_LIST_NODE* node = m_pHead;
    while (node) {
        // The successor must be read before the node is freed.
        CX_LIST_NODE* next = node->next;
        _FreeNode(node);
        node = next;
    }
    m_nCount = 0;
    m_pHead = nullptr;
    m_pTail = nullptr;
}

void CxPtrList::_FreeNode(CX_LIST_NODE* node)
{
    delete node;
    --m_nCount;
}

void CxPtrList::SetAt(POSITION pos, void* data, DWORD tag, bool owned)
{
    if (CX_LIST_NODE* node = nodeOf(pos)) {
        node->data = data;
        node->tag = tag;
        node->owned = owned;
    }
}

// Returns the replaced pointer, which the node no longer holds. Null means either a bad index or a
// stored null; a negative index is simply bad here, not random.
void* CxPtrList::SetItem(int index, void* data, DWORD tag, bool owned)
{
    CX_LIST_NODE* node = nodeAt(index);
    if (!node) {
        return nullptr;
    }
    void* old = node->data;
    SetAt(positionOf(node), data, tag, owned);
    return old;
}

POSITION CxPtrList::GetHeadPosition() const
{
    return positionOf(m_pHead);
}

POSITION CxPtrList::GetTailPosition() const
{
    return positionOf(m_pTail);
}

// Compares addresses and includes the start node, so begin at the node after a match to find the
// next one.
POSITION CxPtrList::Find(void* data, POSITION start) const
{
    for (CX_LIST_NODE* node = start ? nodeOf(start) : m_pHead; node; node = node->next) {
        if (node->data == data) {
            return positionOf(node);
        }
    }
    return nullptr;
}

POSITION CxPtrList::FindIndex(int index) const
{
    return positionOf(nodeAt(index));
}

namespace {

// Without a node the tag is left untouched, so a caller should set it beforehand.
void* valueOf(const CxPtrList::CX_LIST_NODE* node, DWORD* tag)
{
    if (!node) {
        return nullptr;
    }
    report(node, tag);
    return node->data;
}

// The reference leads into the node: writing through it replaces the data but leaves tag and owned
// as they were, and it is valid only while the node lives.
void*& slotOf(CxPtrList::CX_LIST_NODE* node, DWORD* tag)
{
    if (!node) {
        return placeholder();
    }
    report(node, tag);
    return node->data;
}

// Reads the node at pos and moves pos on. A null pos stays null and reads as
// nothing rather than crashing.
CxPtrList::CX_LIST_NODE* step(POSITION& pos, bool forward)
{
    CxPtrList::CX_LIST_NODE* node = nodeOf(pos);
    if (node) {
        pos = positionOf(forward ? node->next : node->prev);
    }
    return node;
}

} // namespace

void* CxPtrList::GetHead(DWORD* tag) const
{
    return valueOf(m_pHead, tag);
}

void*& CxPtrList::GetHead(DWORD* tag)
{
    return slotOf(m_pHead, tag);
}

void* CxPtrList::GetTail(DWORD* tag) const
{
    return valueOf(m_pTail, tag);
}

void*& CxPtrList::GetTail(DWORD* tag)
{
    return slotOf(m_pTail, tag);
}

// Returns the item at pos, with pos already on the next node: in A B the first call gives A, the
// second gives B and leaves pos null. The node just read may therefore be removed before the next
// call.
void* CxPtrList::GetNext(POSITION& pos, DWORD* tag) const
{
    return valueOf(step(pos, true), tag);
}

void*& CxPtrList::GetNext(POSITION& pos, DWORD* tag)
{
    return slotOf(step(pos, true), tag);
}

void* CxPtrList::GetPrev(POSITION& pos, DWORD* tag) const
{
    return valueOf(step(pos, false), tag);
}

void*& CxPtrList::GetPrev(POSITION& pos, DWORD* tag)
{
    return slotOf(step(pos, false), tag);
}

// Null asks for a random item here, unlike in GetNext, where it reads as nothing.
void* CxPtrList::GetAt(POSITION pos, DWORD* tag) const
{
    return valueOf(pos ? nodeOf(pos) : randomNode(), tag);
}

void*& CxPtrList::GetAt(POSITION pos, DWORD* tag)
{
    return slotOf(pos ? nodeOf(pos) : randomNode(), tag);
}

void* CxPtrList::GetItem(int index, DWORD* tag) const
{
    return valueOf(index < 0 ? randomNode() : nodeAt(index), tag);
}

void*& CxPtrList::GetItem(int index, DWORD* tag)
{
    return slotOf(index < 0 ? randomNode() : nodeAt(index), tag);
}

// Unlike GetItem, a negative index gives null rather than a random item.
void* CxPtrList::operator[](int index) const
{
    return valueOf(nodeAt(index), nullptr);
}
