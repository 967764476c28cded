#include "panel/PanelSettings.h"

#include "compat/commonry/CommonryState.h"
#include "datamodel/SundrixGlobals.h"

namespace panel {

CxString GuiSettingsKey()
{
    CxString key = g_szRegRootPath;
    key += u"\\GUI";
    return key;
}

CxString ModelSettingsKey()
{
    CxString key = GuiSettingsKey();
    key += u"\\";
    key += CxString(g_szTL_Model.str().c_str());
    return key;
}

} // namespace panel
