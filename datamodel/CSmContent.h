// The content of a short message: an ordered list of texts and EMS objects
// that the content owns. Packs into named-field packages and builds objects
// from received user-data elements. One thread at a time.
#pragma once

#include "datamodel/CSmMedia.h"
#include "datamodel/CSmText.h"
#include "sdk/CxPtrList.h"

class SUNDRIX_EXPORT CSmContent
{
public:
    CSmContent();
    CSmContent(const CSmContent& other);
    CSmContent& operator=(const CSmContent& other);
    virtual ~CSmContent();

    virtual bool PackData(CxString prefix, CPackageBlk& package) const;
    virtual bool UnpackData(CxString prefix, CUnpackageBlk& package);
    virtual void Dump() const { }

    void Reset();
    int GetItemCount() const { return m_items.GetCount(); }
    int GetItemCount(ESmObjType type) const;
    CSmMedia* GetItem(int index) const;
    CSmMedia* GetItem(ESmObjType type, int n) const;
    // Stores object (or a clone of it); an empty text is not added and stays
    // the caller's. With setPosition the object passed in is placed at
    // GetLastInsPos(). Returns the index of the last object (0 when none).
    int AddItem(CSmMedia* object, bool clone, bool setPosition);
    // Takes object index out of the list; the caller owns it then.
    bool DelItem(int index);
    int RemoveChar(char ch);
    bool IsEnhancedContent() const;
    bool GetFullText(CSmText* out) const;
    int GetLastInsPos() const;

    // Builds the object of one user-data header element. cursor points at
    // the element's identifier and end past the header; cursor moves past
    // the element (to end when the element runs past it). Null for an
    // element that makes no object or is damaged.
    static CSmMedia* DecodeInfoElement(const unsigned char*& cursor, const unsigned char* end);

private:
    void copyFrom(const CSmContent& other);

    CxTypedPtrList<CSmMedia*> m_items;
};
