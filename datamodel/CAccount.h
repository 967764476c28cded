// One account of the phone (name and type as the phone reports them), packed
// under a caller's key prefix. Not thread-safe; one thread at a time.
#pragma once

#include "sundrix_export.h"

#include "datamodel/CHandleable.h"

namespace Pim {

class SUNDRIX_EXPORT CAccount : public CHandleable
{
public:
    CAccount();
    CAccount(const char16_t* name, const char16_t* type);
    CAccount(const CAccount& other);
    CAccount& operator=(const CAccount& other);
    // Same object, or equal name and type; handles are not compared.
    bool operator==(const CAccount& other) const;

    const char16_t* GetName() const { return m_sName; }
    void SetName(const char16_t* name) { m_sName = name ? name : u""; }
    const char16_t* GetType() const { return m_sType; }
    void SetType(const char16_t* type) { m_sType = type ? type : u""; }

    void PackData(const char16_t* prefix, CPackageBlk& package) const override;
    void UnpackData(const char16_t* prefix, CUnpackageBlk& package) override;
    virtual void Dump() const { }

private:
    CxString m_sName;
    CxString m_sType;
};

} // namespace Pim
