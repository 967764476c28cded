#include "host/HostSettings.h"

#include "compat/commonry/Commonry.h"
#include "compat/win/Registry.h"
#include "datamodel/SundrixGlobals.h"
#include "sdk/CxRegSDK.h"

namespace host {

namespace {

CxString guiKey()
{
    CxString key = g_szRegRootPath;
    key += u"\\GUI\\";
    key += CxString(g_szTL_Model);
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
