/*
 * Holds the one definition of each setting, at its unset value.
 */
#include "datamodel/SundrixGlobals.h"

CxString g_szRegRootPath;
HINSTANCE g_hSkinInstance = nullptr;
int g_intRCFontHeightMinus = 0;
