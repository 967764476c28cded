// A list of texts (UTF-16 or 8-bit, as CxStringT) on a CxPtrList: items are copies owned by the list,
// reads return CxStringT<Ch> copies, and an empty result stands for "none". Like
// CxPtrList, a null position or negative index to a reading or removing call
// picks an item at random. Also splits text into items (AddTokens) and joins
// items into one text (ComposeToString). One thread at a time per list.
#pragma once

#include "basaltu_export.h"
#include "sdk/CxPtrList.h"
#include "sdk/CxString.h"
#include "sdk/CxStringFwd.h"

template<typename Ch>
class BASALTU_EXPORT CxStringListT
{
public:
    CxStringListT();
    CxStringListT(const CxStringListT& other);
    virtual ~CxStringListT();

    CxStringListT& operator=(const CxStringListT& other);
    CxStringListT& operator+=(const CxStringListT& other);

    int GetCount() const { return m_list.GetCount(); }
    bool IsEmpty() const { return m_list.IsEmpty(); }

    // A null text gives an item that reads as an empty string.
    POSITION AddHead(const Ch* text);
    POSITION AddTail(const Ch* text);
    POSITION InsertAfter(POSITION pos, const Ch* text);
    POSITION InsertBefore(POSITION pos, const Ch* text);

    CxStringT<Ch> RemoveHead();
    CxStringT<Ch> RemoveTail();
    CxStringT<Ch> RemoveAt(POSITION pos);
    CxStringT<Ch> RemoveItem(int index);
    int Remove(const Ch* text, POSITION start = nullptr);
    void RemoveAll();

    void SetAt(POSITION pos, const Ch* text);
    CxStringT<Ch> SetItem(int index, const Ch* text);

    POSITION GetHeadPosition() const { return m_list.GetHeadPosition(); }
    POSITION GetTailPosition() const { return m_list.GetTailPosition(); }
    POSITION FindIndex(int index) const { return m_list.FindIndex(index); }
    POSITION Find(const Ch* text, POSITION start = nullptr) const;
    POSITION FindNoCase(const Ch* text, POSITION start = nullptr) const;

    CxStringT<Ch> GetHead() const;
    CxStringT<Ch> GetTail() const;
    CxStringT<Ch> GetNext(POSITION& pos) const;
    CxStringT<Ch> GetPrev(POSITION& pos) const;
    CxStringT<Ch> GetAt(POSITION pos) const;
    CxStringT<Ch> GetItem(int index) const;
    CxStringT<Ch> operator[](int index) const;

    // Flags are 0 or non-zero. delimiters is a set of characters, or one whole
    // text when delimiterIsString is set.
    void AddTokens(const Ch* text, const Ch* delimiters, int trim, int sorted, int skipEmpty, int delimiterIsString);
    CxStringT<Ch> ComposeToString(const Ch* delimiter, int trim, int sorted, int skipEmpty);
    CxStringT<Ch> ComposeToString(Ch delimiter, int trim, int sorted, int skipEmpty);

private:
    CxStringT<Ch> join(const Ch* delimiter, int trim, int skipEmpty) const;
    void appendCopies(const CxStringListT& other);

    CxPtrList m_list;
    CxStringT<Ch> m_last;
};
