#include "modules/Rolodeck/editors/EditorMessages.h"

#include "compat/ui/UiStrings.h"
#include "modules/Rolodeck/RolodeckMessages.h"

namespace rolodeck {

namespace {

constexpr UINT kUnreadablePicture = 12039;

} // namespace

void ReportUnreadablePicture(const CxString& path)
{
    const std::u16string format = compat::ui::loadString(kUnreadablePicture);
    ShowModuleMessage(FormatMessageText(format, {static_cast<const char16_t*>(path)}), MB_OK | MB_ICONEXCLAMATION,
        kUnreadablePicture);
}

} // namespace rolodeck
