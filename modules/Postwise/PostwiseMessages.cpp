#include "modules/Postwise/PostwiseMessages.h"

#include "compat/ui/MessageBoxService.h"
#include "compat/ui/UiStrings.h"
#include "sdk/VXLibConfig.h"

namespace postwise {

int ShowPostwiseMessage(const std::u16string& text, UINT helpId, UINT style)
{
    if (std::u16string_view(VXLibConfig::GetUILanguage()) == u"Arabic")
        style |= MB_RTLREADING | MB_RIGHT;
    return AfxMessageBox(text, style, helpId);
}

std::u16string FormatPostwiseText(UINT id, std::initializer_list<std::u16string_view> args)
{
    return compat::ui::formatTexts(compat::ui::loadString(id), args);
}

} // namespace postwise
