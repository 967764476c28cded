// The module's message boxes: caption "Verdigo", right to left when the UI
// language is Arabic, the string id as help context; and "%s" filling of the
// module's texts. GUI thread only.
#pragma once

#include "postwise_export.h"

#include "compat/ui/UiTypes.h"

#include <initializer_list>
#include <string>
#include <string_view>

namespace postwise {

POSTWISE_EXPORT int ShowPostwiseMessage(
    const std::u16string& text, UINT helpId, UINT style = MB_OK | MB_ICONEXCLAMATION);
// String id's text with each "%s" in order taking the next argument.
POSTWISE_EXPORT std::u16string FormatPostwiseText(UINT id, std::initializer_list<std::u16string_view> args);

} // namespace postwise
