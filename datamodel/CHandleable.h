// Base of the phone records that the phone names by a handle: the handle
// text, or for a record only the PC knows so far, a self handle made from
// the object's address. Packs its handle under a caller's prefix.
// One thread at a time per record.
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
    // The copy takes the handle text but is no self handle.
    CHandleable(const CHandleable& other);
    CHandleable& operator=(const CHandleable& other);
    virtual ~CHandleable() = default;

    void SetHandle(const char16_t* handle);
    void SetSelfHandle();
    const CxString& GetHandle() const { return m_sHandle; }
    int IsSelfHandle() const { return m_bSelfHandle; }
    // The address a self handle names, else null.
    void* GetSelfHandle() const;

    virtual bool PackData(const char16_t* prefix, CPackageBlk& package) const;
    virtual void UnpackData(const char16_t* prefix, CUnpackageBlk& package);

    // With self set: a self handle naming pointer; else the text it points to.
    void SetHandle(const void* pointer, int self);

protected:
    CxString m_sHandle;
    int m_bSelfHandle;
};

} // namespace Pim
