// One contact group of the phone: the handle of its account, its name and
// the flag bits the phone reports. Packed under a caller's key prefix. Not
// thread-safe; one thread at a time.
#pragma once

#include "sundrix_export.h"

#include "compat/win/WinTypes.h"
#include "datamodel/CHandleable.h"

namespace Pim {

class SUNDRIX_EXPORT CGroup : public CHandleable
{
public:
    CGroup();
    CGroup(const char16_t* name, DWORD flags);
    CGroup(const CGroup& other);
    CGroup& operator=(const CGroup& other);
    // Same object, or equal account handle, name and flags.
    bool operator==(const CGroup& other) const;

    const CxString& GetAccountHandle() const { return m_hAccount; }
    void SetAccountHandle(const CxString& handle) { m_hAccount = handle; }
    const char16_t* GetName() const { return m_sName; }
    void SetName(const char16_t* name) { m_sName = name ? name : u""; }

    DWORD GetFlags() const { return m_dwFlags; }
    // 1 when every bit of mask is set (so 1 for an empty mask).
    int HasFlags(DWORD mask) const { return (m_dwFlags & mask) == mask ? 1 : 0; }
    void AddFlags(DWORD mask) { m_dwFlags |= mask; }
    void ClearFlags(DWORD mask) { m_dwFlags &= ~mask; }

    void PackData(const char16_t* prefix, CPackageBlk& package) const override;
    void UnpackData(const char16_t* prefix, CUnpackageBlk& package) override;
    virtual void Dump() const { }

private:
    CxString m_hAccount;
    CxString m_sName;
    DWORD m_dwFlags = 0;
};

} // namespace Pim
