// Doubly linked list of untyped pointers, iterated by positions. Each node also
// carries a 32-bit tag and an owned flag. A null position or a negative index
// given to a reading or removing call picks an element at random (rand()).
// CxPtrList never frees an element; CxTypedPtrList deletes the ones it owns in
// RemoveAll and its destructor. One thread at a time per list.
#pragma once

#include "basaltu_export.h"
#include "compat/win/WinTypes.h"

#include <type_traits>

struct __POSITION
{ };
using POSITION = __POSITION*;

class BASALTU_EXPORT CxPtrList
{
public:
    class BASALTU_EXPORT CX_LIST_NODE
    {
    public:
        virtual ~CX_LIST_NODE();

        void* data = nullptr;
        DWORD tag = 0;
        bool owned = false;
        CX_LIST_NODE* prev = nullptr;
        CX_LIST_NODE* next = nullptr;
    };

    CxPtrList();
    CxPtrList(const CxPtrList& other);
    virtual ~CxPtrList();

    CxPtrList& operator=(const CxPtrList& other);
    CxPtrList& operator+=(const CxPtrList& other);

    int GetCount() const { return m_nCount; }
    bool IsEmpty() const { return m_nCount == 0; }

    POSITION AddHead(void* data, DWORD tag = 0, bool owned = false);
    POSITION AddTail(void* data, DWORD tag = 0, bool owned = false);
    POSITION InsertAfter(POSITION pos, void* data, DWORD tag = 0, bool owned = false);
    POSITION InsertBefore(POSITION pos, void* data, DWORD tag = 0, bool owned = false);

    // These hand the element back; the caller decides its fate.
    void* RemoveHead(DWORD* tag = nullptr);
    void* RemoveTail(DWORD* tag = nullptr);
    void* RemoveAt(POSITION pos, DWORD* tag = nullptr);
    void* RemoveItem(int index, DWORD* tag = nullptr);
    int Remove(void* data, POSITION start = nullptr, DWORD* tag = nullptr);
    void RemoveAll();

    void SetAt(POSITION pos, void* data, DWORD tag = 0, bool owned = false);
    void* SetItem(int index, void* data, DWORD tag = 0, bool owned = false);

    POSITION GetHeadPosition() const;
    POSITION GetTailPosition() const;
    POSITION Find(void* data, POSITION start = nullptr) const;
    POSITION FindIndex(int index) const;

    // Non-const forms return the node's data slot; on an empty list (or past
    // the end) a placeholder slot that reads as null.
    void* GetHead(DWORD* tag = nullptr) const;
    void*& GetHead(DWORD* tag = nullptr);
    void* GetTail(DWORD* tag = nullptr) const;
    void*& GetTail(DWORD* tag = nullptr);
    void* GetNext(POSITION& pos, DWORD* tag = nullptr) const;
    void*& GetNext(POSITION& pos, DWORD* tag = nullptr);
    void* GetPrev(POSITION& pos, DWORD* tag = nullptr) const;
    void*& GetPrev(POSITION& pos, DWORD* tag = nullptr);
    void* GetAt(POSITION pos, DWORD* tag = nullptr) const;
    void*& GetAt(POSITION pos, DWORD* tag = nullptr);
    void* GetItem(int index, DWORD* tag = nullptr) const;
    void*& GetItem(int index, DWORD* tag = nullptr);
    void* operator[](int index) const;

protected:
    // Release hook of RemoveAll: frees the node and decrements count.
    virtual void _FreeNode(CX_LIST_NODE* node);

    int m_nCount;
    CX_LIST_NODE* m_pHead;
    CX_LIST_NODE* m_pTail;

private:
    CX_LIST_NODE* nodeAt(int index) const;
    CX_LIST_NODE* randomNode() const;
    CX_LIST_NODE* link(CX_LIST_NODE* before, CX_LIST_NODE* after, void* data, DWORD tag, bool owned);
    void* unlink(CX_LIST_NODE* node, DWORD* tag);
    void appendCopies(const CxPtrList& other);
};

// A list of TPtr (a pointer type) that deletes the elements added as owned
// when they leave through RemoveAll or the destructor. RemoveHead, RemoveTail,
// RemoveAt, RemoveItem and Remove hand elements back without deleting them.
template<typename TPtr>
class CxTypedPtrList : public CxPtrList
{
    static_assert(std::is_pointer_v<TPtr>, "CxTypedPtrList holds pointers");

public:
    CxTypedPtrList() = default;
    CxTypedPtrList(const CxTypedPtrList& other) = default;
    CxTypedPtrList& operator=(const CxTypedPtrList& other) = default;
    ~CxTypedPtrList() override { RemoveAll(); }

    POSITION AddHead(TPtr data, DWORD tag = 0, bool owned = false) { return CxPtrList::AddHead(data, tag, owned); }
    POSITION AddTail(TPtr data, DWORD tag = 0, bool owned = false) { return CxPtrList::AddTail(data, tag, owned); }
    TPtr RemoveHead(DWORD* tag = nullptr) { return static_cast<TPtr>(CxPtrList::RemoveHead(tag)); }
    TPtr RemoveTail(DWORD* tag = nullptr) { return static_cast<TPtr>(CxPtrList::RemoveTail(tag)); }
    TPtr RemoveAt(POSITION pos, DWORD* tag = nullptr) { return static_cast<TPtr>(CxPtrList::RemoveAt(pos, tag)); }
    TPtr RemoveItem(int index, DWORD* tag = nullptr) { return static_cast<TPtr>(CxPtrList::RemoveItem(index, tag)); }

    TPtr GetHead(DWORD* tag = nullptr) const { return static_cast<TPtr>(CxPtrList::GetHead(tag)); }
    TPtr GetTail(DWORD* tag = nullptr) const { return static_cast<TPtr>(CxPtrList::GetTail(tag)); }
    TPtr GetNext(POSITION& pos, DWORD* tag = nullptr) const { return static_cast<TPtr>(CxPtrList::GetNext(pos, tag)); }
    TPtr GetPrev(POSITION& pos, DWORD* tag = nullptr) const { return static_cast<TPtr>(CxPtrList::GetPrev(pos, tag)); }
    TPtr GetAt(POSITION pos, DWORD* tag = nullptr) const { return static_cast<TPtr>(CxPtrList::GetAt(pos, tag)); }
    TPtr GetItem(int index, DWORD* tag = nullptr) const { return static_cast<TPtr>(CxPtrList::GetItem(index, tag)); }
    TPtr operator[](int index) const { return static_cast<TPtr>(CxPtrList::operator[](index)); }

protected:
    // Assignment for lists that own their elements: other's elements are
    // appended as not owned, then the old ones leave; an old owned element
    // is deleted unless it is still in the list, where its first node takes
    // over the ownership.
    void assignKeepingOwners(const CxTypedPtrList& other)
    {
        if (this == &other)
            return;
        const int before = m_nCount;
        for (POSITION pos = other.GetHeadPosition(); pos;)
            AddTail(other.GetNext(pos), 0, false);
        for (int i = 0; i < before && m_pHead; ++i) {
            const bool owned = m_pHead->owned;
            TPtr element = RemoveHead();
            if (!owned)
                continue;
            CX_LIST_NODE* kept = m_pHead;
            while (kept && kept->data != element)
                kept = kept->next;
            if (kept)
                kept->owned = true;
            else
                delete element;
        }
    }

    void _FreeNode(CX_LIST_NODE* node) override
    {
        if (node->owned) {
            delete static_cast<TPtr>(node->data);
        }
        delete node;
        --m_nCount;
    }
};
