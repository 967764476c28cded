// Base of the phone's records that the phone names by a text handle: the
// handle text, or for a record that exists only on the PC a "self handle"
// made from the object's own address. Packs itself under a caller's key
// prefix. Not thread-safe; one thread at a time per object.
#pragma once

#include "sundrix_export.h"

#include "sdk/CPackageBlk.h"
#include "sdk/CUnpackageBlk.h"
#include "sdk/CxString.h"

namespace Pim {

class SUNDRIX_EXPORT CHandleable
{
public:
    CHandleable();
    // The copy takes the handle text but is never a self handle itself.
    CHandleable(const CHandleable& other);
    CHandleable& operator=(const CHandleable& other);
    // Virtual, so a record deleted through its base is deleted whole.
    virtual ~CHandleable();

    void SetHandle(const char16_t* handle);
    // With self set, the handle becomes the address p as "0x%X"; otherwise
    // the text p points to.
    void SetHandle(const void* p, int self);
    void SetSelfHandle() { SetHandle(this, 1); }

    const CxString& GetHandle() const { return m_sHandle; }
    int IsSelfHandle() const { return m_bSelfHandle; }
    // The address a self handle was made from; null for any other handle.
    void* GetSelfHandle() const;

    // Writes prefix + ".m_sHandle"; a null prefix counts as empty.
    virtual void PackData(const char16_t* prefix, CPackageBlk& package) const;
    // Sets only the handle text, and only when its item is present.
    virtual void UnpackData(const char16_t* prefix, CUnpackageBlk& package);

protected:
    // The rule of the derived assignments: a self handle stays one (made
    // again from its own address); otherwise take the source's text, flag 0.
    void assignHandleFrom(const CHandleable& other);

    CxString m_sHandle;
    int m_bSelfHandle = 0;
};

} // namespace Pim
