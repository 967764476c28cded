// The module's message boxes: caption "Verdigo", right to left when the UI
// language is Arabic, the string id as help context; and "%s" filling for
// the module's texts. GUI thread only.
#pragma once

#include "rolodeck_export.h"

#include "compat/ui/UiTypes.h"

#include <initializer_list>
#include <string>
#include <string_view>

namespace rolodeck {

ROLODECK_EXPORT int ShowModuleMessage(const std::u16string& text, UINT style, UINT helpId);
// Each "%s" in order takes the next argument; "%%" is one "%".
ROLODECK_EXPORT std::u16string FormatMessageText(
    std::u16string_view format, std::initializer_list<std::u16string_view> args);

} // namespace rolodeck
