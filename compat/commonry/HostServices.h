// What the main window host and the panel take from the shared-functions
// library besides the shared state: loading the skin and language
// libraries, reading a skin's exported layout constants, and the text
// helper of the search box. Any thread; the loaders on the UI thread.
#pragma once

#include "commonry_export.h"

#include "compat/win/WinHandles.h"
#include "compat/win/WinTypes.h"

#include <cstdint>
#include <string>

// The component's skin library ("Lacquer"), loaded by name from the program
// folder; null (and a logged line) when it cannot be loaded. The two string
// ids name the version stamp and the mismatch warning of a language skin.
COMMONRY_EXPORT HINSTANCE _LoadSkinResource(const char16_t* component, UINT stampId, UINT warningId);
// The component's language library for the UI language; null when the
// language is built in (English) or there is no library for it.
COMMONRY_EXPORT HINSTANCE _LoadLanguageResource(const char16_t* component, UINT stampId, UINT warningId);

// The value of the exported 32-bit constant `name` of a skin library; false
// (the value untouched) when the library or the name is missing.
COMMONRY_EXPORT bool ReadSkinConst(HINSTANCE skin, const char* name, std::int32_t* value);

// Every character of `characters` in text becomes `replacement`.
COMMONRY_EXPORT void ReplaceChars(std::u16string& text, const char16_t* characters, char16_t replacement);
