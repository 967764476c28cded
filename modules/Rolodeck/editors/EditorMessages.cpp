/*
 * Fills the picture's path into a loaded text and shows it as a warning; the text's id also goes
 * along with the message box.
 */
#include "modules/Rolodeck/editors/EditorMessages.h"

#include "compat/ui/UiStrings.h"
#include "modules/Rolodeck/RolodeckMessages.h"
#include "rolodeck_ids.h"

namespace rolodeck {

void ReportUnreadablePicture(const CxString& path)
{
    const std::u16string format = compat::ui::loadString(rolodeck::ids::kUnreadablePicture);
    ShowModuleMessage(FormatMessageText(format, {static_cast<const char16_t*>(path)}), MB_OK | MB_ICONEXCLAMATION,
        rolodeck::ids::kUnreadablePicture);
}

} // namespace rolodeck
