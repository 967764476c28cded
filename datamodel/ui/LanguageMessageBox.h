// The modules' message box: the application's box (caption "Verdigo", the
// help id as context), read right to left when the UI language is Arabic.
// GUI thread only.
#pragma once

#include "sundrixui_export.h"

#include "compat/ui/UiTypes.h"

#include <string>

namespace sundrix::ui {

SUNDRIXUI_EXPORT int ShowLanguageMessage(const std::u16string& text, UINT style, UINT helpId);

} // namespace sundrix::ui
