/*
 * Thin helpers over the UI library for the main window handle, message boxes and one-argument
 * texts.
 */
#include "modules/Tunewick/TunewickMessages.h"

#include "compat/ui/CWinApp.h"
#include "compat/ui/UiStrings.h"
#include "datamodel/ui/LanguageMessageBox.h"

namespace tunewick {

HWND MainWindow()
{
    CWnd* main = AfxGetMainWnd();
    return main ? main->GetSafeHwnd() : nullptr;
}

int ShowModuleMessage(const std::u16string& text, UINT style, UINT helpId)
{
    return sundrix::ui::ShowLanguageMessage(text, style, helpId);
}

std::u16string FormatStringId(UINT id, const std::u16string& argument)
{
    std::u16string text = compat::ui::loadString(id);
    // Only the first "%1" is replaced; a text without one comes back unchanged.
    const auto at = text.find(u"%1");
    if (at != std::u16string::npos)
        text.replace(at, 2, argument);
    return text;
}

} // namespace tunewick
