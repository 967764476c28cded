/*
 * Builds each registry key afresh from shared globals, the model key extending the GUI key.
 */
#include "panel/PanelSettings.h"

#include "compat/commonry/CommonryState.h"
#include "datamodel/SundrixGlobals.h"
#include "sdk/CxRegSDK.h"
#include "sdk/VXLibConfig.h"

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

// Depends on GuiSettingsKey, so the registry root must be set first; the model plays no part.
void TakeStoredUiLanguage()
{
    const CxString stored = CxRegSDK(HKEY_CURRENT_USER, GuiSettingsKey()).GetProfileStringW(u"", u"Language", u"");
    if (!stored.IsEmpty())
        VXLibConfig::SetLanguage(stored);
}

} // namespace panel
