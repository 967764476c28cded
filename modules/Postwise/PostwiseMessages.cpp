/*
 * Joins the module's string ids to the shared message box and text formatting, so callers need
 * only an id and its arguments.
 */
#include "modules/Postwise/PostwiseMessages.h"

#include "compat/ui/UiStrings.h"
#include "datamodel/ui/LanguageMessageBox.h"

namespace postwise {

int ShowPostwiseMessage(const std::u16string& text, UINT helpId, UINT style)
{
    return sundrix::ui::ShowLanguageMessage(text, style, helpId);
}

std::u16string FormatPostwiseText(UINT id, std::initializer_list<std::u16string_view> args)
{
    return compat::ui::formatTexts(compat::ui::loadString(id), args);
}

} // namespace postwise
