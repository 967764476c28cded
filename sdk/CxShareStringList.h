// A list of texts. Made with a name it is the shared list "SSL_" + name (each
// text stored as UTF-16LE with its 0 unit); without a name it is an in-process
// string list. Every read returns a CxString copy. No lock of its own: callers
// serialise every call.
#pragma once

#include "basaltu_export.h"
#include "sdk/CxShareList.h"
#include "sdk/CxString.h"
#include "sdk/CxStringList.h"

#include <memory>

class BASALTU_EXPORT CxShareStringList
{
public:
    CxShareStringList(const char16_t* name, int capacity, int pageFile);
    virtual ~CxShareStringList();
    CxShareStringList(const CxShareStringList&) = delete;
    CxShareStringList& operator=(const CxShareStringList&) = delete;

    // A null text is stored as the empty text.
    POSITION AddHead(const char16_t* text);
    POSITION AddTail(const char16_t* text);
    POSITION InsertAfter(POSITION position, const char16_t* text);
    POSITION InsertBefore(POSITION position, const char16_t* text);

    CxString RemoveHead();
    CxString RemoveTail();
    // Shared form: the text is discarded and the result is empty.
    CxString RemoveAt(POSITION position);
    void RemoveAll();

    void SetAt(POSITION position, const char16_t* text);

    POSITION GetHeadPosition() const;
    POSITION GetTailPosition() const;
    POSITION FindIndex(int index) const;
    // First element from start (inclusive; null: the head) equal to text, case-sensitive.
    POSITION Find(const char16_t* text, POSITION start) const;

    CxString GetHead();
    CxString GetTail();
    CxString GetNext(POSITION& position);
    CxString GetPrev(POSITION& position);
    CxString GetAt(POSITION position);

    int GetCount() const;
    bool IsEmpty() const { return GetCount() == 0; }

    // See CxShareList::Repair.
    bool Repair();
    bool IsValid() const { return !m_shared || m_shared->IsValid(); }
    POSITION NextPosition(POSITION position) const
    {
        return m_shared ? m_shared->NextPosition(position) : nextInList(position);
    }

private:
    POSITION nextInList(POSITION position) const;
    static CxString take(void* data, DWORD length);

    std::unique_ptr<CxShareList> m_shared;
    CxStringList m_list;
    CxString m_last;
};
