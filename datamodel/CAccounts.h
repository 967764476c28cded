// The owning list of accounts: elements added as owned are deleted when they
// leave through RemoveAll or the destructor; a copy or an assignment holds
// the same elements as not owned. Packs itself under a caller's key prefix.
// Not thread-safe; one thread at a time.
#pragma once

#include "sundrix_export.h"

#include "datamodel/CAccount.h"
#include "sdk/CxPtrList.h"

namespace Pim {

class SUNDRIX_EXPORT CAccounts : public CxTypedPtrList<CAccount*>
{
public:
    CAccounts();
    CAccounts(const CAccounts& other);
    // Old owned elements are deleted, unless other holds them too: then
    // this list keeps owning them.
    CAccounts& operator=(const CAccounts& other);
    ~CAccounts() override;

    // "<prefix>.CAccounts.size", then each element under "<prefix>.CAccounts.items[i]".
    virtual void PackData(const char16_t* prefix, CPackageBlk& package) const;
    // Appends the package's elements as owned; the list's own stay.
    virtual void UnpackData(const char16_t* prefix, CUnpackageBlk& package);
};

} // namespace Pim
