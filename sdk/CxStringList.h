// A list of UTF-16 texts on a CxPtrList: items are copies owned by the list,
// reads return CxString copies, and an empty result stands for "none". Like
// CxPtrList, a null position or negative index to a reading or removing call
// picks an item at random. Also splits text into items (AddTokens) and joins
// items into one text (ComposeToString). One thread at a time per list.
#pragma once

#include "basaltu_export.h"
#include "sdk/CxPtrList.h"
#include "sdk/CxString.h"

class BASALTU_EXPORT CxStringList
{
public:
    CxStringList();
    CxStringList(const CxStringList& other);
    virtual ~CxStringList();

    CxStringList& operator=(const CxStringList& other);
    CxStringList& operator+=(const CxStringList& other);

    int GetCount() const { return m_list.GetCount(); }
    bool IsEmpty() const { return m_list.IsEmpty(); }

    // A null text gives an item that reads as an empty string.
    POSITION AddHead(const char16_t* text);
    POSITION AddTail(const char16_t* text);
    POSITION InsertAfter(POSITION pos, const char16_t* text);
    POSITION InsertBefore(POSITION pos, const char16_t* text);

    CxString RemoveHead();
    CxString RemoveTail();
    CxString RemoveAt(POSITION pos);
    CxString RemoveItem(int index);
    int Remove(const char16_t* text, POSITION start = nullptr);
    void RemoveAll();

    void SetAt(POSITION pos, const char16_t* text);
    CxString SetItem(int index, const char16_t* text);

    POSITION GetHeadPosition() const { return m_list.GetHeadPosition(); }
    POSITION GetTailPosition() const { return m_list.GetTailPosition(); }
    POSITION FindIndex(int index) const { return m_list.FindIndex(index); }
    POSITION Find(const char16_t* text, POSITION start = nullptr) const;
    POSITION FindNoCase(const char16_t* text, POSITION start = nullptr) const;

    CxString GetHead() const;
    CxString GetTail() const;
    CxString GetNext(POSITION& pos) const;
    CxString GetPrev(POSITION& pos) const;
    CxString GetAt(POSITION pos) const;
    CxString GetItem(int index) const;
    CxString operator[](int index) const;

    // Flags are 0 or non-zero. delimiters is a set of characters, or one whole
    // text when delimiterIsString is set.
    void AddTokens(
        const char16_t* text, const char16_t* delimiters, int trim, int sorted, int skipEmpty, int delimiterIsString);
    CxString ComposeToString(const char16_t* delimiter, int trim, int sorted, int skipEmpty);
    CxString ComposeToString(char16_t delimiter, int trim, int sorted, int skipEmpty);

private:
    CxString join(const char16_t* delimiter, int trim, int skipEmpty) const;
    void appendCopies(const CxStringList& other);

    CxPtrList m_list;
    CxString m_last;
};
