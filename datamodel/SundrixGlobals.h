// Process-wide settings of the data model library that each program sets on
// its user-interface thread at start-up, before other threads run. One copy
// per process; no locks.
#pragma once

#include "sundrix_export.h"

#include "compat/win/WinHandles.h"
#include "sdk/CxString.h"

// Registry root of the suite below HKEY_CURRENT_USER ("Software\Veltrax\Verdigo");
// empty until the program sets it.
SUNDRIX_EXPORT extern CxString g_szRegRootPath;
// The skin resource library of the process; null until the program sets it.
SUNDRIX_EXPORT extern HINSTANCE g_hSkinInstance;
// Negative logical font height for dialogs built from resources; 0 until set.
SUNDRIX_EXPORT extern int g_intRCFontHeightMinus;
