// What the main window host and the panel take from the shared-functions
// library besides the shared state and the skin and language loaders
// (ResourceLoader.h): the text helper of the search box. Any thread.
#pragma once

#include "commonry_export.h"

#include "compat/commonry/ResourceLoader.h"

#include <string>

// Every character of `characters` in text becomes `replacement`.
COMMONRY_EXPORT void ReplaceChars(std::u16string& text, const char16_t* characters, char16_t replacement);
