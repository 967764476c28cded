#include "host/HostSettings.h"

#include "compat/commonry/Commonry.h"
#include "compat/win/Registry.h"
#include "datamodel/SundrixGlobals.h"
#include "sdk/CxRegSDK.h"

namespace host {

namespace {

CxString guiKey()
{
    // Without a model the settings sit under GUI itself, as Windows reads a
    // key path that ends in a backslash; an empty path component is refused.
    CxString key = g_szRegRootPath;
    key += u"\\GUI";
    const CxString model(g_szTL_Model.str().c_str());
    if (!model.IsEmpty()) {
        key += u"\\";
        key += model;
    }
    return key;
}

} // namespace

int readAutoSync()
{
    CxRegSDK reg(HKEY_CURRENT_USER, guiKey());
    return reg.GetProfileIntW(u"[PimSync]", u"AutoSync", 0);
}

void writeAutoSync(int value)
{
    CxRegSDK reg(HKEY_CURRENT_USER, guiKey());
    reg.WriteProfileInt(u"[PimSync]", u"AutoSync", value);
}

} // namespace host
