/*
 * Adds right-to-left reading and right alignment to the caller's style for Arabic, then returns
 * the message box's answer; a null language changes nothing.
 */
#include "datamodel/ui/LanguageMessageBox.h"

#include "compat/ui/MessageBoxService.h"
#include "sdk/VXLibConfig.h"

#include <string_view>

namespace sundrix::ui {

int ShowLanguageMessage(const std::u16string& text, UINT style, UINT helpId)
{
    if (const char16_t* language = VXLibConfig::GetUILanguage(); language && std::u16string_view(language) == u"Arabic")
        style |= MB_RTLREADING | MB_RIGHT;
    return AfxMessageBox(text, style, helpId);
}

} // namespace sundrix::ui
